#include "decode/header.h"

#include "decode/decode_common.h"

#include <cstring>

namespace cw {
namespace decode_internal {

namespace {

bool StartsWith(const std::uint8_t* data, std::size_t size, const char* sig, std::size_t n) {
  return size >= n && std::memcmp(data, sig, n) == 0;
}

bool IsSpace(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

ImageFormat FormatOf(const std::uint8_t* d, std::size_t n) {
  if (StartsWith(d, n, "\xFF\xD8\xFF", 3)) return ImageFormat::kJpeg;
  if (StartsWith(d, n, "\x89PNG\r\n\x1A\n", 8)) return ImageFormat::kPng;
  if (StartsWith(d, n, "BM", 2)) return ImageFormat::kBmp;
  if (StartsWith(d, n, "#?RGBE", 6) || StartsWith(d, n, "#?RADIANCE", 10)) return ImageFormat::kHdr;
  if (StartsWith(d, n, "\x76\x2F\x31\x01", 4)) return ImageFormat::kExr;
  if (n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0) {
    return ImageFormat::kWebp;
  }
  if (n >= 3 && d[0] == 'P' && d[1] >= '1' && d[1] <= '6' && IsSpace(d[2]))
    return ImageFormat::kPxm;
  if (n >= 3 && d[0] == 'P' && d[1] == '7' && IsSpace(d[2])) return ImageFormat::kPam;
  if (n >= 3 && d[0] == 'P' && (d[1] == 'F' || d[1] == 'f') && IsSpace(d[2]))
    return ImageFormat::kPfm;
  if (StartsWith(d, n, "\x59\xA6\x6A\x95", 4)) return ImageFormat::kSunRaster;
  if (StartsWith(d, n, "II\x2A\x00", 4) || StartsWith(d, n, "MM\x00\x2A", 4) ||
      StartsWith(d, n, "II\x2B\x00", 4) || StartsWith(d, n, "MM\x00\x2B", 4)) {
    return ImageFormat::kTiff;
  }
  if (StartsWith(d, n, "\x00\x00\x00\x0CjP  \r\n\x87\n", 12) ||
      StartsWith(d, n, "\xFF\x4F\xFF\x51", 4)) {
    return ImageFormat::kJpeg2000;
  }
  if (n >= 132 && std::memcmp(d + 128, "DICM", 4) == 0) return ImageFormat::kDicom;
  return ImageFormat::kUnknown;
}

bool NeedsTemporaryFile(ImageFormat f) {
  return f == ImageFormat::kPfm || f == ImageFormat::kHdr || f == ImageFormat::kExr ||
         f == ImageFormat::kDicom;
}

void FixedHeaderSize(ImageFormat format, const std::uint8_t* d, std::size_t n, ImageHeader* h) {
  if (format == ImageFormat::kBmp && n >= 26) {
    const std::uint32_t header_size = Le32(d + 14);
    if (header_size >= 40) {
      const std::int32_t w = static_cast<std::int32_t>(Le32(d + 18));
      const std::int32_t hh = static_cast<std::int32_t>(Le32(d + 22));
      if (hh == INT32_MIN) return;  // a height that cannot be turned round
      h->size_known = true;
      h->width = w;
      h->height = hh < 0 ? -hh : hh;  // negative: stored top row first
    } else if (header_size == 12) {
      h->size_known = true;
      h->width = d[18] | (d[19] << 8);
      h->height = d[20] | (d[21] << 8);
    }
  } else if (format == ImageFormat::kWebp && n >= 30) {
    if (std::memcmp(d + 12, "VP8X", 4) == 0) {
      h->size_known = true;
      h->width = 1 + static_cast<int>(d[24] | (d[25] << 8) | (d[26] << 16));
      h->height = 1 + static_cast<int>(d[27] | (d[28] << 8) | (d[29] << 16));
    } else if (std::memcmp(d + 12, "VP8L", 4) == 0 && d[20] == 0x2F) {
      const std::uint32_t bits = Le32(d + 21);
      h->size_known = true;
      h->width = 1 + static_cast<int>(bits & 0x3FFF);
      h->height = 1 + static_cast<int>((bits >> 14) & 0x3FFF);
    } else if (std::memcmp(d + 12, "VP8 ", 4) == 0) {
      h->size_known = true;
      h->width = (d[26] | (d[27] << 8)) & 0x3FFF;
      h->height = (d[28] | (d[29] << 8)) & 0x3FFF;
    }
  } else if (format == ImageFormat::kPxm) {
    // "P6", then the width and the height as decimal numbers, with white
    // space and "#" comments between the fields.
    std::size_t at = 2;
    std::int64_t sides[2] = {0, 0};
    for (std::int64_t& side : sides) {
      while (at < n && (IsSpace(d[at]) || d[at] == '#')) {
        if (d[at] == '#') {
          while (at < n && d[at] != '\n' && d[at] != '\r') ++at;
        } else {
          ++at;
        }
      }
      const std::size_t first = at;
      while (at < n && d[at] >= '0' && d[at] <= '9' && side <= kMaxImagePixels)
        side = side * 10 + (d[at++] - '0');
      if (at == first || at >= n || !IsSpace(d[at])) return;
    }
    if (sides[0] > INT32_MAX || sides[1] > INT32_MAX) return;
    h->size_known = true;
    h->width = static_cast<int>(sides[0]);
    h->height = static_cast<int>(sides[1]);
  } else if (format == ImageFormat::kSunRaster && n >= 12) {
    h->size_known = true;
    h->width = static_cast<int>(Be32(d + 4));
    h->height = static_cast<int>(Be32(d + 8));
  }
}

}  // namespace decode_internal

const char* FormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::kJpeg:
      return "JPEG";
    case ImageFormat::kPng:
      return "PNG";
    case ImageFormat::kBmp:
      return "BMP";
    case ImageFormat::kTiff:
      return "TIFF";
    case ImageFormat::kWebp:
      return "WebP";
    case ImageFormat::kPxm:
      return "PBM/PGM/PPM";
    case ImageFormat::kPam:
      return "PAM";
    case ImageFormat::kSunRaster:
      return "Sun raster";
    case ImageFormat::kJpeg2000:
      return "JPEG 2000";
    case ImageFormat::kPfm:
      return "PFM";
    case ImageFormat::kHdr:
      return "Radiance HDR";
    case ImageFormat::kExr:
      return "OpenEXR";
    case ImageFormat::kDicom:
      return "DICOM";
    case ImageFormat::kUnknown:
      break;
  }
  return "unknown";
}

}  // namespace cw
