#include "decode/decode_common.h"

#include "decode/exif_orientation.h"

namespace cw::decode_internal {

namespace {

std::string TooLarge(std::int64_t width, std::int64_t height) {
  return "claims " + std::to_string(width) + " \xC3\x97 " + std::to_string(height) +
         " pixels, more than OpenCV can decode (at most " + std::to_string(kMaxImagePixels) +
         " pixels, " + std::to_string(kMaxImageSide) + " on a side)";
}

}  // namespace

std::string Trimmed(const char* text) {
  std::string s = text != nullptr ? text : "";
  while (!s.empty() &&
         (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) {
    s.pop_back();
  }
  return s;
}

std::string CheckSize(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) {
    return "claims " + std::to_string(width) + " \xC3\x97 " + std::to_string(height) +
           " pixels, which is no image";
  }
  if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) {
    return TooLarge(width, height);
  }
  return "";
}

DecodedImage Finished(int orientation, cv::Mat image, Warnings* warnings) {
  DecodedImage out;
  try {
    ApplyOrientation(orientation, &image);
  } catch (...) {
    out.error = Say(kNoMemory);
    return out;
  }
  out.image = image;
  out.warnings = warnings->Take();
  return out;
}

}  // namespace cw::decode_internal
