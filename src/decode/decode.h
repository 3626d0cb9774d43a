// Decoding a photograph from the bytes of its file, exactly as OpenCV's
// imread(path, IMREAD_COLOR) decodes the same file on disk: the format told
// by the content, 8-bit BGR, the EXIF orientation applied. JPEG and PNG are
// decoded here with libjpeg and libpng under the settings imread uses; other
// formats go through cv::imdecode when its decoder reads from memory, and
// are refused by their signature when it would need a temporary file.
//
// Nothing is printed: what the decoders have to say comes back as warnings
// or as the reason for a failure, in the user's words.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cw {

enum class ImageFormat {
  kUnknown,
  kJpeg,
  kPng,
  kBmp,
  kTiff,
  kWebp,
  kPxm,  // PBM, PGM, PPM
  kPam,
  kSunRaster,
  kJpeg2000,
  kPfm,  // the formats below are only recognised and refused
  kHdr,
  kExr,
  kDicom,
};

// A short name of the format for messages ("JPEG", "PFM").
const char* FormatName(ImageFormat format);

// The largest image OpenCV decodes (its default CV_IO_MAX_IMAGE_WIDTH,
// _HEIGHT and _PIXELS).
inline constexpr std::int64_t kMaxImageSide = std::int64_t{1} << 20;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 30;

// What a file's header says, read without decoding the pixels.
struct ImageHeader {
  ImageFormat format = ImageFormat::kUnknown;
  // The width and height of the decoded picture (after the EXIF orientation
  // of a JPEG or a PNG), when the header gives them cheaply.
  bool size_known = false;
  int width = 0;
  int height = 0;
  // Why the header cannot be read (for JPEG and PNG), in the user's words;
  // empty when it could.
  std::string error;
};

ImageHeader ReadImageHeader(const std::uint8_t* data, std::size_t size);
ImageHeader ReadImageHeader(const std::vector<std::uint8_t>& bytes);

struct DecodedImage {
  cv::Mat image;  // CV_8UC3, BGR; empty when the file could not be decoded
  // What went wrong without stopping the decode, one line per kind, e.g.
  // "the file ends early; measured as far as it decodes".
  std::vector<std::string> warnings;
  // Why it could not be decoded, e.g. "the file is empty"; empty on success.
  std::string error;

  bool ok() const { return !image.empty(); }
};

DecodedImage DecodeImage(const std::uint8_t* data, std::size_t size);
DecodedImage DecodeImage(const std::vector<std::uint8_t>& bytes);

}  // namespace cw
