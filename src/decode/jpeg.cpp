#include "decode/jpeg.h"

#include "decode/decode_common.h"
#include "decode/exif_orientation.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>

// imread(path, IMREAD_COLOR) reads a JPEG through libjpeg's stdio source,
// which ends a file that stops early with a fake end-of-image marker and
// the warning "Premature end of JPEG file": libjpeg-turbo's memory source
// does the same, so the same pixels come out of the same bytes. cv::imdecode
// cannot be used for JPEG: its memory source suspends instead, and a cut
// file decodes to repeated rows or not at all.
//
// The settings below are those of OpenCV 4.6's decoder for an 8-bit
// 3-channel destination.

namespace cw::decode_internal {

namespace {

struct JpegErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  Warnings* warnings;
  char last_error[JMSG_LENGTH_MAX];
  int last_error_code;
  bool ended_early;
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrors*>(cinfo->err);
  err->last_error_code = err->pub.msg_code;
  (*err->pub.format_message)(cinfo, err->last_error);
  std::longjmp(err->jump, 1);
}

// Warnings (level -1) are kept, one per kind; trace messages are dropped.
void JpegEmitMessage(j_common_ptr cinfo, int msg_level) {
  auto* err = reinterpret_cast<JpegErrors*>(cinfo->err);
  if (msg_level >= 0) return;
  err->pub.num_warnings++;
  if (err->pub.msg_code == JWRN_JPEG_EOF) err->ended_early = true;
  if (err->warnings == nullptr) return;
  if (err->pub.msg_code == JWRN_JPEG_EOF) {
    err->warnings->Add("eof", Say(kEndsEarly));
    return;
  }
  // The end of the file cuts the data segment short: that is the same
  // fault, said once.
  if (err->ended_early && err->pub.msg_code == JWRN_HIT_MARKER) return;
  char text[JMSG_LENGTH_MAX];
  (*err->pub.format_message)(cinfo, text);
  (void)text;
  err->warnings->Add("jpeg-damage", Say(kDamaged));
}

void JpegOutputMessage(j_common_ptr) {}

struct JpegJob {
  JpegJob(const std::uint8_t* d, std::size_t n, Warnings* w, cv::Mat* img)
      : data(d), size(n), warnings(w), image(img) {}
  const std::uint8_t* data;
  std::size_t size;
  Warnings* warnings;  // null: the header only, no warnings kept
  cv::Mat* image;      // allocated by the caller once the size is known
  // Results.
  int width = 0;
  int height = 0;
  int orientation = 0;
  bool pixels_read = false;
};

// The JPEG's APP1 segment that OpenCV reads the orientation from: the first
// APP1 saved, whatever it holds.
int JpegOrientation(j_decompress_ptr cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
    if (m->marker == JPEG_APP0 + 1) return ExifOrientation(m->data, m->data_length);
  }
  return 0;
}

void CmykRowToBgr(const JSAMPLE* cmyk, std::uint8_t* bgr, int width) {
  for (int i = 0; i < width; ++i, bgr += 3, cmyk += 4) {
    const int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    bgr[2] = static_cast<std::uint8_t>(k - ((255 - c) * k >> 8));
    bgr[1] = static_cast<std::uint8_t>(k - ((255 - m) * k >> 8));
    bgr[0] = static_cast<std::uint8_t>(k - ((255 - y) * k >> 8));
  }
}

void RgbRowToBgr(const JSAMPLE* rgb, std::uint8_t* bgr, int width) {
  for (int i = 0; i < width; ++i, bgr += 3, rgb += 3) {
    bgr[0] = rgb[2];
    bgr[1] = rgb[1];
    bgr[2] = rgb[0];
  }
}

// The libjpeg part: no C++ object with a destructor lives in this frame, as
// libjpeg's errors leave it by longjmp. Reading the header and decoding are
// two calls, as the image is allocated between them.
class JpegReader {
 public:
  explicit JpegReader(JpegJob* job) : job_(job) {
    std::memset(&cinfo_, 0, sizeof(cinfo_));
    std::memset(&err_, 0, sizeof(err_));
    cinfo_.err = jpeg_std_error(&err_.pub);
    err_.pub.error_exit = JpegErrorExit;
    err_.pub.emit_message = JpegEmitMessage;
    err_.pub.output_message = JpegOutputMessage;
    err_.warnings = job->warnings;
  }
  ~JpegReader() {
    if (created_) jpeg_destroy_decompress(&cinfo_);
  }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  bool ReadHeader() {
    if (setjmp(err_.jump) != 0) return false;
    jpeg_create_decompress(&cinfo_);
    created_ = true;
    jpeg_mem_src(&cinfo_, job_->data, static_cast<unsigned long>(job_->size));
    jpeg_save_markers(&cinfo_, JPEG_APP0 + 1, 0xffff);
    jpeg_read_header(&cinfo_, TRUE);
    cinfo_.scale_num = 1;
    cinfo_.scale_denom = 1;
    jpeg_calc_output_dimensions(&cinfo_);
    job_->width = static_cast<int>(cinfo_.output_width);
    job_->height = static_cast<int>(cinfo_.output_height);
    job_->orientation = JpegOrientation(&cinfo_);
    return true;
  }

  bool ReadPixels() {
    if (setjmp(err_.jump) != 0) return job_->pixels_read;
    if (cinfo_.num_components != 4) {
      cinfo_.out_color_space = JCS_RGB;
      cinfo_.out_color_components = 3;
    } else {
      cinfo_.out_color_space = JCS_CMYK;
      cinfo_.out_color_components = 4;
    }
    jpeg_start_decompress(&cinfo_);
    const int width = job_->width;
    JSAMPARRAY row =
        (*cinfo_.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo_), JPOOL_IMAGE,
                                    static_cast<JDIMENSION>(width * 4), 1);
    cv::Mat& img = *job_->image;
    for (int y = 0; y < job_->height; ++y) {
      jpeg_read_scanlines(&cinfo_, row, 1);
      if (cinfo_.out_color_components == 3) {
        RgbRowToBgr(row[0], img.ptr<std::uint8_t>(y), width);
      } else {
        CmykRowToBgr(row[0], img.ptr<std::uint8_t>(y), width);
      }
    }
    // As in OpenCV, the image counts as read before the end of the file is;
    // an error there does not undo it.
    job_->pixels_read = true;
    jpeg_finish_decompress(&cinfo_);
    return true;
  }

  const JpegErrors& errors() const { return err_; }

 private:
  JpegJob* job_;
  jpeg_decompress_struct cinfo_;
  JpegErrors err_;
  bool created_ = false;
};

std::string JpegFailure(const JpegErrors& err, bool in_header) {
  if (err.last_error_code == JERR_OUT_OF_MEMORY) return Say(kNoMemory);
  const std::string text = Trimmed(err.last_error);
  const std::string said = "libjpeg: " + text;
  if (err.ended_early) {
    return in_header ? Say(kCutInHeader, {"JPEG"}) : Say(kCutInDataSaying, {"JPEG", said});
  }
  if (in_header) return Say(kHeaderNotReadable, {"JPEG", said});
  return Say(kDataNotDecodableSaying, {"JPEG", said});
}

}  // namespace

DecodedImage DecodeJpeg(const std::uint8_t* data, std::size_t size) {
  DecodedImage out;
  Warnings warnings;
  cv::Mat image;
  JpegJob job(data, size, &warnings, &image);
  JpegReader reader(&job);
  if (!reader.ReadHeader()) {
    out.error = JpegFailure(reader.errors(), true);
    return out;
  }
  out.error = CheckSize(job.width, job.height);
  if (!out.error.empty()) return out;
  try {
    image.create(job.height, job.width, CV_8UC3);
  } catch (...) {
    out.error = Say(kNoMemory);
    return out;
  }
  if (!reader.ReadPixels()) {
    out.error = JpegFailure(reader.errors(), false);
    return out;
  }
  return Finished(job.orientation, image, &warnings);
}

void ReadJpegHeader(const std::uint8_t* data, std::size_t size, ImageHeader* h) {
  JpegJob job(data, size, nullptr, nullptr);
  JpegReader reader(&job);
  if (!reader.ReadHeader()) {
    h->error = JpegFailure(reader.errors(), true);
    return;
  }
  h->size_known = true;
  const bool swap = OrientationSwapsSides(job.orientation);
  h->width = swap ? job.height : job.width;
  h->height = swap ? job.width : job.height;
}

}  // namespace cw::decode_internal
