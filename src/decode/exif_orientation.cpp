#include "decode/exif_orientation.h"

#include <opencv2/core.hpp>

#include <optional>

namespace cw {

namespace {

// A reader over the TIFF structure with OpenCV's bounds: every read that
// would pass the end fails, and offsets are 32-bit and wrap as theirs do.
class TiffReader {
 public:
  TiffReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool ReadFormat() {
    if (size_ < 1 || data_[0] != (size_ > 1 ? data_[1] : 0)) return false;
    if (data_[0] == 'I') {
      intel_ = true;
      return true;
    }
    if (data_[0] == 'M') {
      intel_ = false;
      return true;
    }
    return false;
  }

  std::optional<std::uint16_t> U16(std::size_t offset) const {
    if (offset + 1 >= size_) return std::nullopt;
    if (intel_) return static_cast<std::uint16_t>(data_[offset] | (data_[offset + 1] << 8));
    return static_cast<std::uint16_t>((data_[offset] << 8) | data_[offset + 1]);
  }

  std::optional<std::uint32_t> U32(std::size_t offset) const {
    if (offset + 3 >= size_) return std::nullopt;
    const std::uint32_t b0 = data_[offset], b1 = data_[offset + 1], b2 = data_[offset + 2],
                        b3 = data_[offset + 3];
    if (intel_) return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
    return (b0 << 24) | (b1 << 16) | (b2 << 8) | b3;
  }

  // A string field: OpenCV takes a short one from byte 8 of the whole
  // block (not of the entry) and checks only that it lies inside.
  bool StringReadable(std::size_t entry) const {
    const auto count = U32(entry + 4);
    if (!count) return false;
    std::uint32_t data_offset = 8;
    if (*count > 4) {
      const auto o = U32(entry + 8);
      if (!o) return false;
      data_offset = *o;
    }
    const std::uint32_t end = data_offset + *count;  // wraps as in OpenCV
    return data_offset <= size_ && end <= size_;
  }

  // `n` unsigned rationals from the offset held in the entry.
  bool RationalsReadable(std::size_t entry, int n) const {
    const auto o = U32(entry + 8);
    if (!o) return false;
    std::uint32_t at = *o;
    for (int i = 0; i < n; ++i, at += 8) {
      if (!U32(at) || !U32(static_cast<std::uint32_t>(at + 4))) return false;
    }
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  bool intel_ = true;
};

constexpr std::uint16_t kOrientationTag = 0x0112;

}  // namespace

int ExifOrientation(const std::uint8_t* app1, std::size_t size) {
  constexpr std::size_t kTiffStart = 6;  // after "Exif\0\0", not checked
  if (app1 == nullptr || size <= kTiffStart) return 0;
  return TiffOrientation(app1 + kTiffStart, size - kTiffStart);
}

int TiffOrientation(const std::uint8_t* tiff, std::size_t size) {
  if (tiff == nullptr || size == 0) return 0;
  TiffReader r(tiff, size);
  if (!r.ReadFormat()) return 0;
  const auto mark = r.U16(2);
  if (!mark || *mark != 0x002A) return 0;
  const auto start = r.U32(4);
  if (!start) return 0;
  std::uint32_t offset = *start;
  const auto entries = r.U16(offset);
  if (!entries) return 0;
  offset += 2;
  std::optional<int> orientation;
  for (std::size_t i = 0; i < *entries; ++i, offset += 12) {
    const auto tag = r.U16(offset);
    if (!tag) break;
    bool readable = true;
    switch (*tag) {
      case 0x010E:  // image description
      case 0x010F:  // make
      case 0x0110:  // model
      case 0x0131:  // software
      case 0x0132:  // date and time
      case 0x8298:  // copyright
        readable = r.StringReadable(offset);
        break;
      case kOrientationTag: {
        const auto value = r.U16(offset + std::size_t{8});
        if (!value) {
          readable = false;
        } else if (!orientation) {
          orientation = *value;
        }
        break;
      }
      case 0x011A:  // x resolution
      case 0x011B:  // y resolution
        readable = r.RationalsReadable(offset, 1);
        break;
      case 0x0128:  // resolution unit
      case 0x0213:  // YCbCr positioning
        readable = r.U16(offset + std::size_t{8}).has_value();
        break;
      case 0x013E:  // white point
        readable = r.RationalsReadable(offset, 2);
        break;
      case 0x013F:  // primary chromaticities
      case 0x0214:  // reference black and white
        readable = r.RationalsReadable(offset, 6);
        break;
      case 0x0211:  // YCbCr coefficients
        readable = r.RationalsReadable(offset, 3);
        break;
      default:
        break;
    }
    if (!readable) break;
  }
  return orientation.value_or(0);
}

void ApplyOrientation(int orientation, cv::Mat* image) {
  cv::Mat& img = *image;
  switch (orientation) {
    case 2:
      cv::flip(img, img, 1);
      break;
    case 3:
      cv::flip(img, img, -1);
      break;
    case 4:
      cv::flip(img, img, 0);
      break;
    case 5:
      cv::transpose(img, img);
      break;
    case 6:
      cv::transpose(img, img);
      cv::flip(img, img, 1);
      break;
    case 7:
      cv::transpose(img, img);
      cv::flip(img, img, -1);
      break;
    case 8:
      cv::transpose(img, img);
      cv::flip(img, img, 0);
      break;
    default:
      break;
  }
}

}  // namespace cw
