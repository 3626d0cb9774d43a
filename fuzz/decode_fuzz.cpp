// Fuzz target: reading the header of, and decoding, any bytes as a
// photograph file. For a JPEG or PNG that decodes, the header gives its
// size; a decoded image is 8-bit BGR;
// a failure has a reason. Nothing else may happen: no exception, no crash,
// no sanitizer report, no leak (libjpeg's and libpng's errors leave by
// longjmp).
#include "decode/decode.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const cw::ImageHeader header = cw::ReadImageHeader(data, size);
  // The batch holds a photograph's claimed size against its memory before
  // decoding; here, claims beyond a small picture are not decoded.
  if (!header.size_known || static_cast<std::int64_t>(header.width) * header.height > 4096 * 4096)
    return 0;
  const cw::DecodedImage decoded = cw::DecodeImage(data, size);
  if (decoded.ok()) {
    Check(decoded.image.type() == CV_8UC3);
    Check(decoded.error.empty());
    if (header.format == cw::ImageFormat::kJpeg || header.format == cw::ImageFormat::kPng) {
      Check(decoded.image.cols == header.width && decoded.image.rows == header.height);
    }
  } else {
    Check(!decoded.error.empty());
  }
  for (const std::string& w : decoded.warnings)
    Check(!w.empty() && w.find('\n') == std::string::npos);
  Check(decoded.error.find('\n') == std::string::npos);
  return 0;
}
