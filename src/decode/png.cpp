#include "decode/png.h"

#include "decode/decode_common.h"
#include "decode/exif_orientation.h"

#include <cstdio>
#include <cstring>
#include <png.h>

// The settings below are those of OpenCV 4.6's decoder for an 8-bit
// 3-channel destination.

namespace cw::decode_internal {

namespace {

struct PngInput {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
  bool cut_short;
  bool out_of_memory;
  Warnings* warnings;
  char last_error[256];
};

void PngRead(png_structp png, png_bytep out, size_t length) {
  auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
  if (in->size - in->pos < length) {
    in->cut_short = true;
    png_error(png, "the file ends early");
  }
  std::memcpy(out, in->data + in->pos, length);
  in->pos += length;
}

void PngError(png_structp png, png_const_charp message) {
  auto* in = static_cast<PngInput*>(png_get_error_ptr(png));
  std::snprintf(in->last_error, sizeof(in->last_error), "%s", message != nullptr ? message : "");
  if (message != nullptr && std::strstr(message, "memory") != nullptr) in->out_of_memory = true;
  png_longjmp(png, 1);
}

void PngWarning(png_structp png, png_const_charp message) {
  auto* in = static_cast<PngInput*>(png_get_error_ptr(png));
  if (in->warnings == nullptr) return;
  (void)message;
  in->warnings->Add("png", Say(kPngFault));
}

struct PngJob {
  PngInput input;
  int width = 0;
  int height = 0;
  int bit_depth = 0;
  int color_type = 0;
  int orientation = 0;  // from an eXIf chunk
  cv::Mat* image = nullptr;
  png_bytep* rows = nullptr;  // one pointer per row of *image
};

class PngReader {
 public:
  explicit PngReader(PngJob* job) : job_(job) {}
  ~PngReader() {
    if (png_ != nullptr) png_destroy_read_struct(&png_, &info_, &end_info_);
  }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  bool ReadHeader() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job_->input, PngError, PngWarning);
    if (png_ == nullptr) {
      job_->input.out_of_memory = true;
      return false;
    }
    info_ = png_create_info_struct(png_);
    end_info_ = png_create_info_struct(png_);
    if (info_ == nullptr || end_info_ == nullptr) {
      job_->input.out_of_memory = true;
      return false;
    }
    if (setjmp(png_jmpbuf(png_)) != 0) return false;
    png_set_read_fn(png_, &job_->input, PngRead);
    png_read_info(png_, info_);
    png_uint_32 width = 0, height = 0;
    png_get_IHDR(png_, info_, &width, &height, &job_->bit_depth, &job_->color_type, nullptr,
                 nullptr, nullptr);
    job_->width = static_cast<int>(width);
    job_->height = static_cast<int>(height);
    job_->orientation = Orientation(info_);
    return true;
  }

  bool ReadPixels() {
    if (setjmp(png_jmpbuf(png_)) != 0) return false;
    if (job_->bit_depth == 16) {
      png_set_strip_16(png_);
    } else {
      png_set_swap(png_);  // no effect on 8-bit samples; OpenCV asks for it
    }
    png_set_strip_alpha(png_);
    if (job_->color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png_);
    if ((job_->color_type & PNG_COLOR_MASK_COLOR) == 0 && job_->bit_depth < 8) {
      png_set_expand_gray_1_2_4_to_8(png_);
    }
    if ((job_->color_type & PNG_COLOR_MASK_COLOR) != 0) {
      png_set_bgr(png_);
    } else {
      png_set_gray_to_rgb(png_);
    }
    png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    png_read_image(png_, job_->rows);
    png_read_end(png_, end_info_);
    // As OpenCV: an eXIf chunk before the image data, else one after it.
    job_->orientation = png_get_valid(png_, info_, PNG_INFO_eXIf) != 0 ? Orientation(info_)
                                                                       : Orientation(end_info_);
    return true;
  }

  int Orientation(png_infop info) {
    png_uint_32 size = 0;
    png_bytep exif = nullptr;
    if (png_get_valid(png_, info, PNG_INFO_eXIf) == 0) return 0;
    png_get_eXIf_1(png_, info, &size, &exif);
    return exif != nullptr && size > 0 ? TiffOrientation(exif, size) : 0;
  }

 private:
  PngJob* job_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  png_infop end_info_ = nullptr;
};

std::string PngFailure(const PngInput& in, bool in_header) {
  if (in.out_of_memory) return Say(kNoMemory);
  if (in.cut_short) {
    return in_header ? Say(kCutInHeader, {"PNG"}) : Say(kCutInData, {"PNG"});
  }
  const std::string said = "libpng: " + Trimmed(in.last_error);
  if (in_header) return Say(kHeaderNotReadable, {"PNG", said});
  return Say(kDataNotDecodableSaying, {"PNG", said});
}

// The orientation of an eXIf chunk after the image data, found by walking
// the chunks without decompressing anything.
int PngLateOrientation(const std::uint8_t* d, std::size_t n) {
  std::size_t at = 8;
  while (at + 12 <= n) {
    const std::size_t length = Be32(d + at);
    if (length > n - at - 12) return 0;
    const std::uint8_t* type = d + at + 4;
    if (std::memcmp(type, "eXIf", 4) == 0) return TiffOrientation(d + at + 8, length);
    if (std::memcmp(type, "IEND", 4) == 0) return 0;
    at += 12 + length;
  }
  return 0;
}

}  // namespace

DecodedImage DecodePng(const std::uint8_t* data, std::size_t size) {
  DecodedImage out;
  Warnings warnings;
  cv::Mat image;
  std::vector<png_bytep> rows;
  PngJob job;
  job.input = PngInput{data, size, 0, false, false, &warnings, {0}};
  job.image = &image;
  PngReader reader(&job);
  if (!reader.ReadHeader()) {
    out.error = PngFailure(job.input, true);
    return out;
  }
  out.error = CheckSize(job.width, job.height);
  if (!out.error.empty()) return out;
  try {
    image.create(job.height, job.width, CV_8UC3);
    rows.resize(static_cast<std::size_t>(job.height));
  } catch (...) {
    out.error = Say(kNoMemory);
    return out;
  }
  for (int y = 0; y < job.height; ++y)
    rows[static_cast<std::size_t>(y)] = image.ptr<std::uint8_t>(y);
  job.rows = rows.data();
  if (!reader.ReadPixels()) {
    out.error = PngFailure(job.input, false);
    return out;
  }
  return Finished(job.orientation, image, &warnings);
}

void ReadPngHeader(const std::uint8_t* data, std::size_t size, ImageHeader* h) {
  PngJob job;
  job.input = PngInput{data, size, 0, false, false, nullptr, {0}};
  PngReader reader(&job);
  if (!reader.ReadHeader()) {
    h->error = PngFailure(job.input, true);
    return;
  }
  h->size_known = true;
  const int orientation = job.orientation != 0 ? job.orientation : PngLateOrientation(data, size);
  const bool swap = OrientationSwapsSides(orientation);
  h->width = swap ? job.height : job.width;
  h->height = swap ? job.width : job.height;
}

}  // namespace cw::decode_internal
