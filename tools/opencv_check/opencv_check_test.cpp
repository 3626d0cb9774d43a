// Checks that this build's OpenCV gives the same bytes as the Linux build's
// for what the program relies on: JPEG and PNG encoding and decoding,
// template matching, resizing, Otsu's threshold, morphology and rotation.
// The expected digests were taken from the Linux build (Debian 12's OpenCV
// 4.6.0, libjpeg-turbo 2.1.5, libpng 1.6.39); the Windows build, cross-built
// from the same sources, must give the same ones.
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// FNV-1a, 64 bits, as 16 hex digits.
std::string Digest(const void* data, std::size_t size) {
  std::uint64_t h = 14695981039346656037ull;
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

std::string Digest(const cv::Mat& m) {
  const cv::Mat c = m.isContinuous() ? m : m.clone();
  return Digest(c.data, c.total() * c.elemSize()) + " " + std::to_string(c.cols) + "x" +
         std::to_string(c.rows) + "x" + std::to_string(c.channels());
}

std::string Digest(const std::vector<uchar>& bytes) { return Digest(bytes.data(), bytes.size()); }

// A road-like scene from integer arithmetic only: grey ground, white bars,
// a coloured patch and a fixed pseudo-random texture.
cv::Mat Scene() {
  cv::Mat img(240, 320, CV_8UC3);
  std::uint32_t state = 12345;
  for (int y = 0; y < img.rows; ++y) {
    for (int x = 0; x < img.cols; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>(state >> 28) - 8;
      int v = 90 + (x + y) / 16 + noise;
      const bool bar = y > 60 && y < 180 && ((x - 40) / 24) % 2 == 0 && x >= 40 && x < 280;
      if (bar) v = 220 + noise;
      cv::Vec3b& p = img.at<cv::Vec3b>(y, x);
      p = cv::Vec3b(cv::saturate_cast<uchar>(v), cv::saturate_cast<uchar>(v + 3),
                    cv::saturate_cast<uchar>(v - 2));
      if (x > 250 && y < 40) p = cv::Vec3b(30, 40, 200);
    }
  }
  return img;
}

TEST(OpenCvCheck, JpegAndPngEncodeAndDecodeAsOnLinux) {
  const cv::Mat scene = Scene();
  std::vector<uchar> jpeg, png;
  ASSERT_TRUE(cv::imencode(".jpg", scene, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90}));
  ASSERT_TRUE(cv::imencode(".png", scene, png));
  EXPECT_EQ(Digest(jpeg), "260cf81c5e4924e3");
  EXPECT_EQ(Digest(png), "5029e7836b75cfad");
  const cv::Mat from_jpeg = cv::imdecode(jpeg, cv::IMREAD_COLOR);
  const cv::Mat from_png = cv::imdecode(png, cv::IMREAD_COLOR);
  EXPECT_EQ(Digest(from_jpeg), "375cde7282e00c54 320x240x3");
  EXPECT_EQ(Digest(from_png), Digest(scene));
  EXPECT_EQ(Digest(cv::imdecode(jpeg, cv::IMREAD_GRAYSCALE)), "c74cc2c6700fdfd7 320x240x1");
}

TEST(OpenCvCheck, TiffAndWebpAsOnLinux) {
  const cv::Mat scene = Scene();
  std::vector<uchar> tiff, webp;
  ASSERT_TRUE(cv::imencode(".tiff", scene, tiff));
  ASSERT_TRUE(cv::imencode(".webp", scene, webp, {cv::IMWRITE_WEBP_QUALITY, 90}));
  EXPECT_EQ(Digest(cv::imdecode(tiff, cv::IMREAD_COLOR)), Digest(scene));
  EXPECT_EQ(Digest(webp), "c16bb3313def047b");
  EXPECT_EQ(Digest(cv::imdecode(webp, cv::IMREAD_COLOR)), "7dfc1f5cd0b5dd46 320x240x3");
}

TEST(OpenCvCheck, MatchingAndImageStepsAsOnLinux) {
  std::vector<uchar> jpeg;
  ASSERT_TRUE(cv::imencode(".jpg", Scene(), jpeg, {cv::IMWRITE_JPEG_QUALITY, 90}));
  const cv::Mat photo = cv::imdecode(jpeg, cv::IMREAD_COLOR);
  const cv::Mat templ = photo(cv::Rect(60, 70, 120, 90)).clone();
  cv::Mat scores;
  cv::matchTemplate(photo, templ, scores, cv::TM_CCOEFF_NORMED);
  double best = 0;
  cv::Point at;
  cv::minMaxLoc(scores, nullptr, &best, nullptr, &at);
  EXPECT_EQ(at, cv::Point(60, 70));
  EXPECT_EQ(Digest(scores), "ac0a5f6f97cb63de 201x151x1");

  cv::Mat resized, gray, binary, closed, turned;
  cv::resize(photo(cv::Rect(30, 40, 250, 170)), resized, photo.size(), 0, 0, cv::INTER_LINEAR);
  EXPECT_EQ(Digest(resized), "4e5beecb585f3df8 320x240x3");
  cv::cvtColor(resized, gray, cv::COLOR_BGR2GRAY);
  const double otsu = cv::threshold(gray, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  EXPECT_EQ(otsu, 163.0);
  const cv::Mat kernel = cv::Mat::ones(6, 6, CV_8U);
  cv::dilate(binary, closed, kernel);
  cv::erode(closed, closed, kernel);
  EXPECT_EQ(Digest(closed), "6fad96de4489d926 320x240x1");
  const cv::Mat rotation = cv::getRotationMatrix2D(cv::Point2f(160, 120), 7.5, 1.0);
  cv::warpAffine(binary, turned, rotation, binary.size());
  EXPECT_EQ(Digest(turned), "a3bc94cb0b44bd3e 320x240x1");
}

TEST(OpenCvCheck, BuiltWithTbb) {
  EXPECT_NE(cv::getBuildInformation().find("Parallel framework:            TBB"),
            std::string::npos);
}

}  // namespace
