#include "decode/decode.h"

#include "decode/decode_common.h"
#include "decode/header.h"
#include "decode/jpeg.h"
#include "decode/png.h"

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>

#include <iostream>
#include <mutex>
#include <new>
#include <streambuf>

// How the decoding follows imread.
//
// imread(path, IMREAD_COLOR) tells the format by the first bytes, reads the
// header, checks the size against CV_IO_MAX_IMAGE_WIDTH/_HEIGHT/_PIXELS,
// allocates an 8-bit 3-channel image, decodes into it and turns it by the
// EXIF orientation. JPEG (jpeg.cpp) and PNG (png.cpp) are decoded here with
// their libraries, as imread would; the other formats go through
// cv::imdecode; header.cpp tells the format and reads the fixed headers.

namespace cw {

using namespace decode_internal;

namespace {

// ---------------------------------------------------------------- others

// OpenCV's own complaints on std::cerr (imdecode's "can't read header"
// lines) and its log stay off the console: while a decode runs on a thread,
// what that thread writes to std::cerr is dropped.
thread_local bool tl_quiet = false;

class QuietCerr : public std::streambuf {
 public:
  explicit QuietCerr(std::streambuf* original) : original_(original) {}

 protected:
  int overflow(int ch) override {
    if (tl_quiet || ch == traits_type::eof()) return traits_type::not_eof(ch);
    return original_->sputc(traits_type::to_char_type(ch));
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return tl_quiet ? n : original_->sputn(s, n);
  }
  int sync() override { return tl_quiet ? 0 : original_->pubsync(); }

 private:
  std::streambuf* original_;
};

void QuietenOpenCvOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    // Never destroyed: std::cerr is flushed at exit, after this file's
    // statics are gone.
    std::cerr.rdbuf(new QuietCerr(std::cerr.rdbuf()));
  });
}

class QuietScope {
 public:
  QuietScope() : previous_(tl_quiet) { tl_quiet = true; }
  ~QuietScope() { tl_quiet = previous_; }
  QuietScope(const QuietScope&) = delete;
  QuietScope& operator=(const QuietScope&) = delete;

 private:
  bool previous_;
};

DecodedImage DecodeOther(ImageFormat format, const std::uint8_t* data, std::size_t size) {
  DecodedImage out;
  QuietenOpenCvOnce();
  const ImageHeader header = ReadImageHeader(data, size);
  if (header.size_known) {
    const std::string too_large = CheckSize(header.width, header.height);
    if (!too_large.empty() && header.width > 0 && header.height > 0) {
      out.error = too_large;
      return out;
    }
  }
  try {
    const QuietScope quiet;
    const cv::Mat buffer(1, static_cast<int>(size), CV_8U, const_cast<std::uint8_t*>(data));
    out.image = cv::imdecode(buffer, cv::IMREAD_COLOR);
  } catch (const cv::Exception& e) {
    out.image.release();
    if (e.code == cv::Error::StsNoMem) {
      out.error = Say(kNoMemory);
      return out;
    }
  } catch (const std::bad_alloc&) {
    out.image.release();
    out.error = Say(kNoMemory);
    return out;
  }
  if (out.image.empty()) {
    out.error = Say(kDataNotDecodable, {FormatName(format)});
  }
  return out;
}

// A decoder run with any allocation failure inside it (libjpeg's and
// libpng's own, a std::vector's) given back as a value.
template <typename Decoder>
DecodedImage NoMemoryAsValue(Decoder decode, const std::uint8_t* data, std::size_t size) {
  try {
    return decode(data, size);
  } catch (...) {
    DecodedImage out;
    out.error = Say(kNoMemory);
    return out;
  }
}

}  // namespace

ImageHeader ReadImageHeader(const std::uint8_t* data, std::size_t size) {
  ImageHeader h;
  if (data == nullptr || size == 0) {
    h.error = Say(kEmptyFile);
    return h;
  }
  h.format = FormatOf(data, size);
  try {
    if (h.format == ImageFormat::kJpeg) {
      ReadJpegHeader(data, size, &h);
    } else if (h.format == ImageFormat::kPng) {
      ReadPngHeader(data, size, &h);
    } else {
      FixedHeaderSize(h.format, data, size, &h);
    }
  } catch (...) {
    h.error = Say(kNoMemory);
  }
  return h;
}

ImageHeader ReadImageHeader(const std::vector<std::uint8_t>& bytes) {
  return ReadImageHeader(bytes.data(), bytes.size());
}

DecodedImage DecodeImage(const std::uint8_t* data, std::size_t size) {
  DecodedImage out;
  if (data == nullptr || size == 0) {
    out.error = Say(kEmptyFile);
    return out;
  }
  const ImageFormat format = FormatOf(data, size);
  switch (format) {
    case ImageFormat::kJpeg:
      return NoMemoryAsValue(DecodeJpeg, data, size);
    case ImageFormat::kPng:
      return NoMemoryAsValue(DecodePng, data, size);
    case ImageFormat::kUnknown:
      out.error = Say(kUnknownFormat);
      return out;
    default:
      break;
  }
  if (NeedsTemporaryFile(format)) {
    const std::string name = FormatName(format);
    const bool vowel = std::string("AEIOU").find(name[0]) != std::string::npos;
    out.error = Say(kNotRead, {vowel ? "an" : "a", name});
    return out;
  }
  if (size > static_cast<std::size_t>(INT32_MAX)) {
    out.error = Say(kTooLargeToDecode);
    return out;
  }
  return DecodeOther(format, data, size);
}

DecodedImage DecodeImage(const std::vector<std::uint8_t>& bytes) {
  return DecodeImage(bytes.data(), bytes.size());
}

}  // namespace cw
