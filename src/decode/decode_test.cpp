#include "decode/decode.h"

#include "decode/exif_orientation.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <jpeglib.h>
#include <png.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace cw {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A picture with edges, gradients and colour, so that damage shows.
cv::Mat Scene(int width = 160, int height = 120) {
  cv::Mat img(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      img.at<cv::Vec3b>(y, x) =
          cv::Vec3b(static_cast<uchar>(x * 255 / width), static_cast<uchar>(y * 255 / height),
                    static_cast<uchar>(((x / 8 + y / 8) % 2) * 200 + 20));
    }
  }
  cv::circle(img, {width / 3, height / 2}, height / 4, {30, 220, 90}, -1);
  cv::rectangle(img, {width / 2, height / 5}, {width - 10, height / 2}, {250, 250, 250}, -1);
  return img;
}

Bytes Encode(const cv::Mat& img, const std::string& ext, const std::vector<int>& params = {}) {
  Bytes out;
  EXPECT_TRUE(cv::imencode(ext, img, out, params));
  return out;
}

class TempDir {
 public:
  TempDir() {
    path_ =
        fs::temp_directory_path() / ("cw_decode_test_" + std::to_string(std::random_device{}()));
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& Path() const { return path_; }
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string file = (path_ / name).string();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  fs::path path_;
};

// Points OpenCV's temporary files (OPENCV_TEMP_PATH, read at each one) at a
// folder of this test's own while it lives, so that other test programs
// running beside it, whose encoders make and remove such files in the
// system's temporary folder, cannot be taken for this one's.
class OwnOpenCvTemporaries {
 public:
  explicit OwnOpenCvTemporaries(const fs::path& folder) : folder_(folder) {
    fs::create_directories(folder_);
    setting_ = "OPENCV_TEMP_PATH=" + folder_.string() + "/";
    ::putenv(setting_.data());
  }
  ~OwnOpenCvTemporaries() { ::putenv(kCleared); }
  // The decoders' temporary files OpenCV made there and left.
  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) {
      const std::string n = e.path().filename().string();
      if (n.rfind("__opencv_temp", 0) == 0) names.push_back(n);
    }
    return names;
  }

 private:
  fs::path folder_;
  std::string setting_;
  // The environment keeps the text it is given: a static one outlives the
  // test.
  static inline char kCleared[] = "OPENCV_TEMP_PATH=";
};

// ---- what libjpeg and libpng say about a file, read from disk as imread reads it

struct CountingJpegErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  int warnings;
};

void CountJpegMessage(j_common_ptr cinfo, int level) {
  if (level < 0) reinterpret_cast<CountingJpegErrors*>(cinfo->err)->warnings++;
}
void JumpOut(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<CountingJpegErrors*>(cinfo->err)->jump, 1);
}

// The number of warnings libjpeg gives reading the whole file from disk.
int JpegWarningsOnDisk(const std::string& file) {
  FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return -1;
  jpeg_decompress_struct cinfo;
  CountingJpegErrors err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JumpOut;
  err.pub.emit_message = CountJpegMessage;
  if (setjmp(err.jump) == 0) {
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = cinfo.num_components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // From libjpeg's pool: an error leaves this frame by longjmp.
    JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                 JPOOL_IMAGE, cinfo.output_width * 4u, 1);
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 1);
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return err.warnings;
}

int g_png_warnings = 0;
void CountPngWarning(png_structp, png_const_charp) { ++g_png_warnings; }
void PngJumpOut(png_structp png, png_const_charp) { png_longjmp(png, 1); }

int PngWarningsOnDisk(const std::string& file) {
  FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return -1;
  g_png_warnings = 0;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngJumpOut, CountPngWarning);
  png_infop info = png_create_info_struct(png);
  // Outside the jump's reach: an error leaves libpng by longjmp to here.
  std::vector<png_byte> image;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image.resize(png_get_rowbytes(png, info) * png_get_image_height(png, info));
    rows.resize(png_get_image_height(png, info));
    for (std::size_t y = 0; y < rows.size(); ++y)
      rows[y] = image.data() + y * png_get_rowbytes(png, info);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return g_png_warnings;
}

// ---- writers for what OpenCV's encoders do not make

// A 4-component JPEG (CMYK, or YCCK) from libjpeg; `inverted` stores the
// values the way Adobe applications do.
Bytes CmykJpeg(const cv::Mat& bgr, bool ycck, bool inverted) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  jpeg_mem_dest(&cinfo, &out, &out_size);
  cinfo.image_width = static_cast<JDIMENSION>(bgr.cols);
  cinfo.image_height = static_cast<JDIMENSION>(bgr.rows);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, ycck ? JCS_YCCK : JCS_CMYK);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(bgr.cols) * 4);
  for (int y = 0; y < bgr.rows; ++y) {
    for (int x = 0; x < bgr.cols; ++x) {
      const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
      const int k = 255 - std::max({p[0], p[1], p[2]});
      JSAMPLE* q = &row[static_cast<std::size_t>(x) * 4];
      q[0] = static_cast<JSAMPLE>(255 - p[2] - k / 2);
      q[1] = static_cast<JSAMPLE>(255 - p[1] - k / 3);
      q[2] = static_cast<JSAMPLE>(255 - p[0]);
      q[3] = static_cast<JSAMPLE>(k);
      if (inverted) {
        for (int c = 0; c < 4; ++c) q[c] = static_cast<JSAMPLE>(255 - q[c]);
      }
    }
    JSAMPROW r[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes bytes(out, out + out_size);
  std::free(out);
  return bytes;
}

void AppendToBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void NoFlush(png_structp) {}

// A palette PNG (with transparency when `trns`), or an interlaced RGB one;
// with an eXIf chunk when `exif` holds one, before or after the image data.
Bytes LibpngImage(const cv::Mat& bgr, bool palette, bool trns, bool interlaced, Bytes exif = {},
                  bool exif_after = false) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendToBytes, NoFlush);
  const int type = palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
  png_set_IHDR(png, info, static_cast<png_uint_32>(bgr.cols), static_cast<png_uint_32>(bgr.rows), 8,
               type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours(256);
  std::vector<png_byte> alpha(256);
  for (int i = 0; i < 256; ++i) {
    colours[static_cast<std::size_t>(i)] = {static_cast<png_byte>(i),
                                            static_cast<png_byte>(255 - i),
                                            static_cast<png_byte>((i * 7) & 255)};
    alpha[static_cast<std::size_t>(i)] = static_cast<png_byte>(i);
  }
  if (palette) png_set_PLTE(png, info, colours.data(), 256);
  if (palette && trns) png_set_tRNS(png, info, alpha.data(), 256, nullptr);
  if (!exif.empty() && !exif_after)
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
  png_write_info(png, info);
  if (!exif.empty() && exif_after)
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
  std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(bgr.rows));
  std::vector<png_bytep> ptrs;
  for (int y = 0; y < bgr.rows; ++y) {
    auto& r = rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < bgr.cols; ++x) {
      const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
      if (palette) {
        r.push_back(static_cast<png_byte>((p[0] + p[1] * 2 + p[2]) / 4));
      } else {
        r.push_back(p[2]);
        r.push_back(p[1]);
        r.push_back(p[0]);
      }
    }
    ptrs.push_back(r.data());
  }
  png_write_image(png, ptrs.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// An APP1 segment placed right after the SOI marker.
Bytes WithApp1(const Bytes& jpeg, const Bytes& body) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  const std::size_t length = body.size() + 2;
  out.push_back(0xFF);
  out.push_back(0xE1);
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(static_cast<std::uint8_t>(length & 0xFF));
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// An EXIF body with one directory holding `entries` (tag, type, count,
// value), little- or big-endian.
Bytes ExifBody(const std::vector<std::array<std::uint32_t, 4>>& entries, bool motorola = false) {
  Bytes b = {'E', 'x', 'i', 'f', 0, 0};
  auto u16 = [&](std::uint32_t v) {
    if (motorola) {
      b.push_back(static_cast<std::uint8_t>(v >> 8));
      b.push_back(static_cast<std::uint8_t>(v));
    } else {
      b.push_back(static_cast<std::uint8_t>(v));
      b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  };
  auto u32 = [&](std::uint32_t v) {
    if (motorola) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  };
  b.push_back(motorola ? 'M' : 'I');
  b.push_back(motorola ? 'M' : 'I');
  u16(0x2A);
  u32(8);
  u16(static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    u16(e[0]);
    u16(e[1]);
    u32(e[2]);
    if (e[1] == 3) {
      u16(e[3]);
      u16(0);
    } else {
      u32(e[3]);
    }
  }
  u32(0);
  return b;
}

// A copy of a JPEG whose frame header claims another size.
Bytes WithClaimedSize(Bytes jpeg, int width, int height) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height & 0xFF);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width & 0xFF);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

Bytes Cut(const Bytes& b, double fraction) {
  return Bytes(b.begin(),
               b.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(b.size()) * fraction));
}

// Bytes flipped in the entropy-coded data (after the start of scan).
Bytes Flipped(Bytes b, unsigned seed, int count) {
  std::size_t sos = 0;
  for (std::size_t i = 2; i + 1 < b.size(); ++i) {
    if (b[i] == 0xFF && b[i + 1] == 0xDA) {
      sos = i;
      break;
    }
  }
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> at(sos + 20, b.size() - 3);
  for (int k = 0; k < count; ++k) b[at(rng)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
  return b;
}

struct Case {
  std::string name;
  Bytes bytes;
  bool jpeg;  // which library's warnings to count
};

// EXIF data for a PNG eXIf chunk: orientation 6.
const Bytes kPngExif6 = {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3,
                         0,   1,   0,    0, 0, 6, 0, 0, 0, 0, 0,    0,    0};

std::vector<Case> Corpus() {
  const cv::Mat scene = Scene();
  const Bytes jpeg = Encode(scene, ".jpg", {cv::IMWRITE_JPEG_QUALITY, 90});
  const Bytes progressive = Encode(scene, ".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
  cv::Mat grey;
  cv::cvtColor(scene, grey, cv::COLOR_BGR2GRAY);
  cv::Mat deep;
  scene.convertTo(deep, CV_16U, 257.0);
  deep.at<cv::Vec3w>(5, 5) = cv::Vec3w(1, 2, 65535);
  cv::Mat bgra;
  cv::cvtColor(scene, bgra, cv::COLOR_BGR2BGRA);
  for (int y = 0; y < bgra.rows; ++y) bgra.at<cv::Vec4b>(y, y % bgra.cols)[3] = 0;
  const Bytes png = Encode(scene, ".png");

  std::vector<Case> c = {
      {"jpeg_whole", jpeg, true},
      {"jpeg_cut_10", Cut(jpeg, 0.10), true},
      {"jpeg_cut_50", Cut(jpeg, 0.50), true},
      {"jpeg_cut_90", Cut(jpeg, 0.90), true},
      {"jpeg_cut_in_header", Cut(jpeg, 0.02), true},
      {"progressive_whole", progressive, true},
      {"progressive_cut_50", Cut(progressive, 0.50), true},
      {"jpeg_grey", Encode(grey, ".jpg"), true},
      {"jpeg_cmyk", CmykJpeg(scene, false, false), true},
      {"jpeg_cmyk_adobe_inverted", CmykJpeg(scene, false, true), true},
      {"jpeg_ycck", CmykJpeg(scene, true, true), true},
      {"jpeg_extra_bytes_before_eoi",
       [&] {
         Bytes b(jpeg.begin(), jpeg.end() - 2);
         for (int i = 0; i < 45; ++i) b.push_back(0x55);
         b.push_back(0xFF);
         b.push_back(0xD9);
         return b;
       }(),
       true},
      {"png_rgb", png, false},
      {"png_16bit", Encode(deep, ".png"), false},
      {"png_grey", Encode(grey, ".png"), false},
      {"png_alpha", Encode(bgra, ".png"), false},
      {"png_palette", LibpngImage(scene, true, false, false), false},
      {"png_palette_transparent", LibpngImage(scene, true, true, false), false},
      {"png_interlaced", LibpngImage(scene, false, false, true), false},
      // PNG's own EXIF chunk, orientation 6.
      {"png_exif_orientation", LibpngImage(scene, false, false, false, kPngExif6), false},
      {"png_exif_orientation_after_data", LibpngImage(scene, false, false, false, kPngExif6, true),
       false},
      {"png_cut_50", Cut(png, 0.5), false},
      {"png_cut_before_iend", Bytes(png.begin(), png.end() - 6), false},
      {"png_bad_crc_in_ancillary_chunk",
       [&] {
         // A tEXt chunk whose checksum is wrong: libpng warns and goes on.
         Bytes b(png.begin(), png.begin() + 33);
         const Bytes text = {0, 0, 0, 4, 't', 'E', 'X', 't', 'a', 0, 'b', 'c', 1, 2, 3, 4};
         b.insert(b.end(), text.begin(), text.end());
         b.insert(b.end(), png.begin() + 33, png.end());
         return b;
       }(),
       false},
  };
  for (unsigned seed = 1; seed <= 6; ++seed) {
    c.push_back({"jpeg_flipped_" + std::to_string(seed), Flipped(jpeg, seed, 4), true});
  }
  c.push_back({"progressive_flipped", Flipped(progressive, 7, 4), true});
  for (std::uint32_t o = 1; o <= 8; ++o) {
    c.push_back({"exif_orientation_" + std::to_string(o),
                 WithApp1(jpeg, ExifBody({{0x0112, 3, 1, o}})), true});
  }
  // The orientation after other entries, big-endian; a second orientation
  // that does not count; an entry that cannot be read before it (OpenCV
  // stops there); an XMP segment first, which hides the EXIF one.
  c.push_back({"exif_motorola_after_strings",
               WithApp1(jpeg, ExifBody({{0x010F, 2, 4, 0x41424300}, {0x0112, 3, 1, 6}}, true)),
               true});
  c.push_back({"exif_two_orientations",
               WithApp1(jpeg, ExifBody({{0x0112, 3, 1, 8}, {0x0112, 3, 1, 3}})), true});
  c.push_back({"exif_unreadable_make_first",
               WithApp1(jpeg, ExifBody({{0x010F, 2, 400, 0x10000}, {0x0112, 3, 1, 6}})), true});
  c.push_back({"exif_behind_xmp",
               WithApp1(WithApp1(jpeg, ExifBody({{0x0112, 3, 1, 6}})),
                        Bytes{'h', 't', 't', 'p', ':', '/', '/', 'n', 's', 0}),
               true});
  c.push_back({"exif_cut_directory",
               WithApp1(jpeg, Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0, 5, 0}),
               true});
  return c;
}

// Every file decodes to exactly the pixels imread gives for it on disk, and
// warns exactly when the library reading it from disk warns.
TEST(DecodeImage, GivesImreadsPixelsAndWarnsWhenTheLibraryDoes) {
  const TempDir dir;
  for (const Case& c : Corpus()) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.Write(c.name + (c.jpeg ? ".JPG" : ".png"), c.bytes);
    const cv::Mat expected = cv::imread(file, cv::IMREAD_COLOR);
    // The decoders say nothing on the console.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const DecodedImage got = DecodeImage(c.bytes);
    const ImageHeader header = ReadImageHeader(c.bytes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(expected.empty(), got.image.empty()) << got.error;
    if (!expected.empty()) {
      ASSERT_EQ(got.image.type(), CV_8UC3);
      ASSERT_EQ(expected.size(), got.image.size());
      EXPECT_EQ(cv::norm(expected, got.image, cv::NORM_INF), 0.0);
      EXPECT_TRUE(got.error.empty());
      const int library_warnings = c.jpeg ? JpegWarningsOnDisk(file) : PngWarningsOnDisk(file);
      EXPECT_EQ(library_warnings > 0, !got.warnings.empty())
          << library_warnings << " " << (got.warnings.empty() ? "" : got.warnings[0]);
      // The header's size is the decoded one.
      EXPECT_TRUE(header.size_known);
      EXPECT_EQ(header.width, got.image.cols);
      EXPECT_EQ(header.height, got.image.rows);
    } else {
      EXPECT_FALSE(got.error.empty());
      EXPECT_TRUE(got.warnings.empty());
    }
  }
}

// Decodes run on several threads at once in a batch: each keeps its own
// warnings and failures, and the results are those of one thread alone.
TEST(DecodeImage, ThreadsDecodingAtOnceKeepTheirOwnResults) {
  const std::vector<Case> corpus = Corpus();
  std::vector<DecodedImage> alone;
  for (const Case& c : corpus) alone.push_back(DecodeImage(c.bytes));
  constexpr int kThreads = 4;
  std::vector<std::vector<DecodedImage>> together(kThreads,
                                                  std::vector<DecodedImage>(corpus.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < corpus.size(); ++i) {
          // Each thread starts at another file.
          const std::size_t k = (i + static_cast<std::size_t>(t) * 7) % corpus.size();
          DecodedImage d = DecodeImage(corpus[k].bytes);
          if (round == 0) together[static_cast<std::size_t>(t)][k] = std::move(d);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (std::size_t k = 0; k < corpus.size(); ++k) {
      SCOPED_TRACE(corpus[k].name);
      const DecodedImage& a = alone[k];
      const DecodedImage& b = together[static_cast<std::size_t>(t)][k];
      EXPECT_EQ(a.error, b.error);
      EXPECT_EQ(a.warnings, b.warnings);
      ASSERT_EQ(a.image.size(), b.image.size());
      if (!a.image.empty()) {
        EXPECT_EQ(cv::norm(a.image, b.image, cv::NORM_INF), 0.0);
      }
    }
  }
}

TEST(DecodeImage, SaysWhatWentWrongInPlainWords) {
  const cv::Mat scene = Scene();
  const Bytes jpeg = Encode(scene, ".jpg");
  const Bytes png = Encode(scene, ".png");

  const DecodedImage cut = DecodeImage(Cut(jpeg, 0.5));
  ASSERT_TRUE(cut.ok());
  EXPECT_EQ(cut.warnings,
            std::vector<std::string>{"the file ends early; measured as far as it decodes"});

  Bytes extra(jpeg.begin(), jpeg.end() - 2);
  for (int i = 0; i < 45; ++i) extra.push_back(0x55);
  extra.insert(extra.end(), {0xFF, 0xD9});
  const DecodedImage damaged = DecodeImage(extra);
  ASSERT_TRUE(damaged.ok());
  ASSERT_EQ(damaged.warnings.size(), 1u);
  // The entropy decoder reads a few of the bytes ahead, so fewer than 45
  // are counted as extraneous.
  EXPECT_EQ(damaged.warnings[0], "its data is damaged in places; measured as it decodes");

  struct Failure {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  std::mt19937 rng(3);
  Bytes noise(5000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  noise[0] = 0x12;
  const std::vector<Failure> failures = {
      {"empty", {}, "the file is empty"},
      {"random bytes", noise, "not an image format this program can read"},
      {"huge JPEG", WithClaimedSize(jpeg, 65000, 65000),
       "claims 65000 \xC3\x97 65000 pixels, more than OpenCV can decode (at most 1073741824 "
       "pixels, 1048576 on "
       "a side)"},
      {"JPEG cut in its header", Cut(jpeg, 0.02), "the file ends early, inside its JPEG header"},
      {"JPEG without a frame",
       {0xFF, 0xD8, 0xFF, 0xD9},
       "its JPEG header cannot be read (libjpeg: JPEG datastream contains no image)"},
      {"PNG cut", Cut(png, 0.5), "the file ends early and its PNG data cannot be decoded"},
      {"PNG cut in its header", Bytes(png.begin(), png.begin() + 20),
       "the file ends early, inside its PNG header"},
      {"PFM", Encode(cv::Mat(4, 4, CV_32FC3, cv::Scalar(0.5, 0.5, 0.5)), ".pfm"),
       "it is a PFM image, which this program does not read"},
      {"HDR", Encode(cv::Mat(4, 4, CV_32FC3, cv::Scalar(0.5, 0.5, 0.5)), ".hdr"),
       "it is a Radiance HDR image, which this program does not read"},
      {"EXR signature",
       {0x76, 0x2F, 0x31, 0x01, 2, 0, 0, 0},
       "it is an OpenEXR image, which this program does not read"},
      {"DICOM",
       [] {
         Bytes b(200, 0);
         std::memcpy(b.data() + 128, "DICM", 4);
         return b;
       }(),
       "it is a DICOM image, which this program does not read"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    testing::internal::CaptureStderr();
    const DecodedImage d = DecodeImage(f.bytes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(d.ok());
    if (f.message != nullptr) {
      EXPECT_EQ(d.error, f.message);
    }
    EXPECT_EQ(d.error.find("CV_"), std::string::npos) << d.error;
    EXPECT_EQ(d.error.find("checkVector"), std::string::npos) << d.error;
  }
}

// Other formats go through OpenCV's memory decoders and still give imread's
// pixels; formats that would need a temporary file leave none behind.
TEST(DecodeImage, OtherFormatsAsImreadAndNoTemporaryFiles) {
  const TempDir dir;
  const TempDir opencv_temporaries;
  const OwnOpenCvTemporaries own(opencv_temporaries.Path());
  const cv::Mat scene = Scene();
  cv::Mat grey;
  cv::cvtColor(scene, grey, cv::COLOR_BGR2GRAY);
  for (const char* ext : {".bmp", ".tiff", ".webp", ".ppm", ".pgm", ".pam", ".ras", ".jp2"}) {
    SCOPED_TRACE(ext);
    if (!cv::haveImageWriter(ext)) continue;  // a build without this format
    const Bytes bytes = Encode(std::string(ext) == ".pgm" ? grey : scene, ext);
    const std::string file = dir.Write(std::string("x") + ext, bytes);
    const cv::Mat expected = cv::imread(file, cv::IMREAD_COLOR);
    const DecodedImage got = DecodeImage(bytes);
    ASSERT_EQ(expected.empty(), got.image.empty()) << got.error;
    // A cut copy fails inside OpenCV's decoder, quietly.
    testing::internal::CaptureStderr();
    const Bytes cut_bytes = Cut(bytes, 0.3);
    const DecodedImage cut = DecodeImage(cut_bytes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const cv::Mat cut_expected =
        cv::imread(dir.Write(std::string("cut") + ext, cut_bytes), cv::IMREAD_COLOR);
    ASSERT_EQ(cut_expected.empty(), cut.image.empty()) << cut.error;
    if (!cut.ok()) {
      EXPECT_FALSE(cut.error.empty());
    } else {
      EXPECT_EQ(cv::norm(cut_expected, cut.image, cv::NORM_INF), 0.0);
    }
    if (!expected.empty()) {
      EXPECT_EQ(cv::norm(expected, got.image, cv::NORM_INF), 0.0);
    }
  }

  const cv::Mat hdr(4, 4, CV_32FC3, cv::Scalar(0.25, 0.5, 0.75));
  for (const char* ext : {".pfm", ".hdr", ".exr"}) {
    SCOPED_TRACE(ext);
    Bytes bytes;
    try {
      bytes = Encode(hdr, ext);
    } catch (const cv::Exception&) {
      continue;  // no encoder for it in this build, or one switched off
    }
    const DecodedImage d = DecodeImage(bytes);
    EXPECT_FALSE(d.ok());
    EXPECT_NE(d.error.find("which this program does not read"), std::string::npos) << d.error;
  }
  EXPECT_EQ(own.Left(), std::vector<std::string>());
}

TEST(ReadImageHeader, GivesTheClaimedSizeWithoutDecoding) {
  const Bytes jpeg = Encode(Scene(), ".jpg");
  const Bytes forged = WithClaimedSize(Bytes(jpeg.begin(), jpeg.begin() + 700), 30000, 20000);
  const ImageHeader h = ReadImageHeader(forged);
  EXPECT_EQ(h.format, ImageFormat::kJpeg);
  EXPECT_TRUE(h.size_known);
  EXPECT_EQ(h.width, 30000);
  EXPECT_EQ(h.height, 20000);
  EXPECT_TRUE(h.error.empty());

  // The final size: a quarter turn swaps the sides.
  const ImageHeader turned = ReadImageHeader(WithApp1(jpeg, ExifBody({{0x0112, 3, 1, 6}})));
  EXPECT_EQ(turned.width, 120);
  EXPECT_EQ(turned.height, 160);

  const ImageHeader png = ReadImageHeader(Encode(Scene(33, 44), ".png"));
  EXPECT_EQ(png.format, ImageFormat::kPng);
  EXPECT_EQ(png.width, 33);
  EXPECT_EQ(png.height, 44);

  for (const char* ext : {".bmp", ".webp", ".ppm", ".ras"}) {
    SCOPED_TRACE(ext);
    if (!cv::haveImageWriter(ext)) continue;
    const ImageHeader other = ReadImageHeader(Encode(Scene(33, 44), ext));
    EXPECT_TRUE(other.size_known);
    EXPECT_EQ(other.width, 33);
    EXPECT_EQ(other.height, 44);
  }
  const std::string pgm = "P5 # made by hand\n# another comment\n 7\t9\n255\n";
  const ImageHeader commented = ReadImageHeader(Bytes(pgm.begin(), pgm.end()));
  EXPECT_EQ(commented.format, ImageFormat::kPxm);
  EXPECT_EQ(commented.width, 7);
  EXPECT_EQ(commented.height, 9);
  // A BMP whose height is the one negative number with no positive twin.
  Bytes bmp = Encode(Scene(4, 4), ".bmp");
  bmp[22] = 0, bmp[23] = 0, bmp[24] = 0, bmp[25] = 0x80;
  EXPECT_FALSE(ReadImageHeader(bmp).size_known);
  EXPECT_FALSE(DecodeImage(bmp).ok());
  EXPECT_FALSE(ReadImageHeader(Bytes{}).size_known);
  EXPECT_EQ(ReadImageHeader(Bytes{1, 2, 3}).format, ImageFormat::kUnknown);
}

}  // namespace
}  // namespace cw
