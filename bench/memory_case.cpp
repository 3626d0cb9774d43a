// crosswalk-memory-case: the two helpers of the memory benchmark
// (bench/memory-bench.sh).
//
//   crosswalk-memory-case model PHOTO TEMPLATE...
//     prints the bytes the memory model gives the photograph with these
//     templates, as the batch plans it from the file's header: its base,
//     its largest match, the total admitted for it (its matches one at a
//     time) and the total with all its matches at once, beside the
//     templates' spectra kept for the run ("base B match M total T all A
//     kept K"; A counts K).
//   crosswalk-memory-case variant KIND IN OUT
//     writes a variant of the photograph IN to OUT (named .JPG whatever its
//     format): KIND is "baseline" or "progressive" (a JPEG of quality 88),
//     "grey" (a one-channel JPEG), "rotated" (the pixels turned a quarter
//     to the left and an EXIF orientation of 6, so that it decodes upright
//     as IN does) or "png" (a PNG file).
#include "decode/decode.h"
#include "memory/footprint.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

cw::ImageSize SizeOf(const std::vector<std::uint8_t>& bytes, const std::string& path) {
  const cw::ImageHeader header = cw::ReadImageHeader(bytes);
  if (!header.size_known) {
    std::cerr << "crosswalk-memory-case: " << path << ": no size in its header\n";
    std::exit(1);
  }
  return {header.width, header.height};
}

int Model(int argc, char** argv) {
  const std::vector<std::uint8_t> photo = ReadBytes(argv[2]);
  const cw::ImageSize size = SizeOf(photo, argv[2]);
  std::vector<cw::ImageSize> templates;
  for (int i = 3; i < argc; ++i) {
    const cw::DecodedImage t = cw::DecodeImage(ReadBytes(argv[i]));
    if (!t.ok()) {
      std::cerr << "crosswalk-memory-case: " << argv[i] << ": " << t.error << "\n";
      return 1;
    }
    templates.push_back({t.image.cols, t.image.rows});
  }
  const std::uint64_t base = cw::PhotoBaseBytes(size, photo.size());
  const std::uint64_t match = cw::LargestMatchBytes(size, templates);
  std::uint64_t all = base;
  for (const cw::ImageSize& t : templates) all += cw::MatchBytes(size, t);
  const std::uint64_t kept = cw::KeptSpectraBytes(size, templates);
  all += kept;
  std::printf("base %llu match %llu total %llu all %llu kept %llu\n",
              static_cast<unsigned long long>(base), static_cast<unsigned long long>(match),
              static_cast<unsigned long long>(base + match), static_cast<unsigned long long>(all),
              static_cast<unsigned long long>(kept));
  return 0;
}

// An APP1 segment holding only an EXIF orientation, put after the SOI.
std::vector<std::uint8_t> WithOrientation(const std::vector<std::uint8_t>& jpeg, int orientation) {
  const std::vector<std::uint8_t> tiff = {
      'I',  'I',  42, 0, 8, 0, 0, 0,  // little-endian header, IFD0 at 8
      1,    0,                        // one entry
      0x12, 0x01, 3,  0, 1, 0, 0, 0, static_cast<std::uint8_t>(orientation),
      0,    0,    0,  0, 0, 0, 0};  // no next IFD
  std::vector<std::uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  const std::size_t length = app1.size() - 2;
  app1[2] = static_cast<std::uint8_t>(length >> 8);
  app1[3] = static_cast<std::uint8_t>(length & 0xFF);
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), app1.begin(), app1.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

int Variant(const std::string& kind, const std::string& in, const std::string& out) {
  const cw::DecodedImage photo = cw::DecodeImage(ReadBytes(in));
  if (!photo.ok()) {
    std::cerr << "crosswalk-memory-case: " << in << ": " << photo.error << "\n";
    return 1;
  }
  std::vector<int> jpeg = {cv::IMWRITE_JPEG_QUALITY, 88};
  std::vector<std::uint8_t> bytes;
  bool ok = false;
  if (kind == "baseline") {
    ok = cv::imencode(".jpg", photo.image, bytes, jpeg);
  } else if (kind == "progressive") {
    jpeg.insert(jpeg.end(), {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
    ok = cv::imencode(".jpg", photo.image, bytes, jpeg);
  } else if (kind == "grey") {
    cv::Mat grey;
    cv::extractChannel(photo.image, grey, 1);
    ok = cv::imencode(".jpg", grey, bytes, jpeg);
  } else if (kind == "rotated") {
    cv::Mat turned;
    cv::rotate(photo.image, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
    ok = cv::imencode(".jpg", turned, bytes, jpeg);
    if (ok) bytes = WithOrientation(bytes, 6);
  } else if (kind == "png") {
    ok = cv::imencode(".png", photo.image, bytes, {cv::IMWRITE_PNG_COMPRESSION, 1});
  } else {
    std::cerr << "crosswalk-memory-case: unknown variant " << kind << "\n";
    return 2;
  }
  if (!ok || !WriteBytes(out, bytes)) {
    std::cerr << "crosswalk-memory-case: cannot write " << out << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "model" && argc >= 3) return Model(argc, argv);
  if (mode == "variant" && argc == 5) return Variant(argv[2], argv[3], argv[4]);
  std::cerr
      << "usage: crosswalk-memory-case model PHOTO TEMPLATE...\n"
         "       crosswalk-memory-case variant baseline|progressive|grey|rotated|png IN OUT\n";
  return 2;
}
