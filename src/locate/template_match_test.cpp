#include "locate/template_match.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <string>

namespace cw {
namespace {

// What fills a photograph or a template.
enum class Fill {
  kNoise,      // uniform random bytes
  kSmooth,     // random bytes blurred: neighbouring windows nearly alike
  kTwoLevels,  // random 100s and 101s: tiny variances beside large sums
  kConstant,   // one value everywhere: no window has any variance
  kSaturated,  // 255 everywhere
  kHalfFlat,   // left half constant, right half noise
  kPatches,    // 24 x 24 blocks, each of one random colour: many constant
               // windows whose sums round differently
};

cv::Mat Filled(int width, int height, int channels, Fill fill, unsigned seed) {
  cv::Mat image(height, width, CV_MAKETYPE(CV_8U, channels));
  cv::RNG rng(seed);
  switch (fill) {
    case Fill::kNoise:
      rng.fill(image, cv::RNG::UNIFORM, 0, 256);
      break;
    case Fill::kSmooth:
      rng.fill(image, cv::RNG::UNIFORM, 0, 256);
      cv::GaussianBlur(image, image, cv::Size(0, 0), 3.0);
      break;
    case Fill::kTwoLevels:
      rng.fill(image, cv::RNG::UNIFORM, 100, 102);
      break;
    case Fill::kConstant:
      image = cv::Scalar::all(77);
      break;
    case Fill::kSaturated:
      image = cv::Scalar::all(255);
      break;
    case Fill::kHalfFlat:
      rng.fill(image, cv::RNG::UNIFORM, 0, 256);
      image.colRange(0, width / 2) = cv::Scalar::all(200);
      break;
    case Fill::kPatches:
      for (int y = 0; y < height; y += 24) {
        for (int x = 0; x < width; x += 24) {
          const cv::Rect block(x, y, std::min(24, width - x), std::min(24, height - y));
          image(block) = cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
        }
      }
      break;
  }
  return image;
}

// Where a case's template comes from: cut from the photograph at `at`, or
// drawn with `fill` (seed 99).
struct TemplateFrom {
  bool cut;
  cv::Point at;
  Fill fill;
};

TemplateFrom Cut(int x, int y) { return {true, {x, y}, Fill::kNoise}; }
TemplateFrom Drawn(Fill fill) { return {false, {}, fill}; }

struct Case {
  const char* what;
  cv::Size photo_size;
  cv::Size templ_size;
  int channels;
  Fill photo;
  TemplateFrom templ;
};

// The scores against the library's TM_CCOEFF_NORMED, compared byte for byte:
// "close" is not enough, since the best score picks the template and its
// position, and a tie broken differently moves the cut-out.
void ExpectSameScores(const Case& c) {
  const cv::Mat photo = Filled(c.photo_size.width, c.photo_size.height, c.channels, c.photo, 7);
  const cv::Mat templ =
      c.templ.cut ? photo(cv::Rect(c.templ.at, c.templ_size)).clone()
                  : Filled(c.templ_size.width, c.templ_size.height, c.channels, c.templ.fill, 99);
  cv::Mat expected;
  cv::matchTemplate(photo, templ, expected, cv::TM_CCOEFF_NORMED);
  const cv::Mat got = MatchCcoeffNormed(photo, templ);
  ASSERT_EQ(got.type(), CV_32F) << c.what;
  ASSERT_EQ(got.size(), expected.size()) << c.what;
  ASSERT_TRUE(got.isContinuous() && expected.isContinuous()) << c.what;
  const std::size_t bytes = expected.total() * expected.elemSize();
  if (std::memcmp(got.data, expected.data, bytes) != 0) {
    cv::Mat differs;
    cv::compare(got, expected, differs, cv::CMP_NE);
    ADD_FAILURE() << c.what << ": " << cv::countNonZero(differs) << " of " << expected.total()
                  << " scores differ, the largest by " << cv::norm(got, expected, cv::NORM_INF);
  }
}

TEST(MatchCcoeffNormed, SameBitsAsTheLibrary) {
  using enum Fill;
  const Case cases[] = {
      {"1x1 photograph and template, grey", {1, 1}, {1, 1}, 1, kNoise, Cut(0, 0)},
      {"1x1 photograph and template, colour", {1, 1}, {1, 1}, 3, kNoise, Cut(0, 0)},
      {"1x1 template on noise, grey", {40, 30}, {1, 1}, 1, kNoise, Cut(5, 5)},
      {"1x1 template on noise, colour", {40, 30}, {1, 1}, 3, kNoise, Cut(5, 5)},
      {"one-row template", {60, 20}, {13, 1}, 3, kNoise, Cut(2, 9)},
      {"one-column template", {20, 60}, {1, 13}, 3, kNoise, Cut(9, 2)},
      {"template as large as the photograph", {50, 40}, {50, 40}, 3, kNoise, Cut(0, 0)},
      {"cut from noise, grey", {300, 200}, {37, 21}, 1, kNoise, Cut(100, 50)},
      {"cut from noise, colour", {300, 200}, {37, 21}, 3, kNoise, Cut(100, 50)},
      {"cut from noise, two channels", {120, 90}, {17, 11}, 2, kNoise, Cut(30, 20)},
      {"cut from noise, four channels", {120, 90}, {17, 11}, 4, kNoise, Cut(30, 20)},
      {"foreign noise template", {256, 256}, {64, 48}, 3, kNoise, Drawn(kNoise)},
      {"smooth photograph: scores near 1", {320, 240}, {40, 30}, 3, kSmooth, Cut(150, 100)},
      {"tiny variances beside large sums, grey", {200, 150}, {30, 20}, 1, kTwoLevels, Cut(7, 9)},
      {"tiny variances beside large sums, colour", {200, 150}, {30, 20}, 3, kTwoLevels, Cut(7, 9)},
      {"flat template on noise", {100, 80}, {20, 10}, 3, kNoise, Drawn(kConstant)},
      {"flat template, grey", {100, 80}, {20, 10}, 1, kNoise, Drawn(kConstant)},
      {"flat 1x1 template", {30, 20}, {1, 1}, 3, kNoise, Drawn(kConstant)},
      {"constant photograph: no window varies", {100, 80}, {20, 10}, 3, kConstant, Drawn(kNoise)},
      {"saturated photograph", {100, 80}, {20, 10}, 3, kSaturated, Drawn(kNoise)},
      {"saturated photograph and template", {100, 80}, {20, 10}, 3, kSaturated, Cut(0, 0)},
      {"constant regions beside noise, grey", {160, 120}, {25, 15}, 1, kHalfFlat, Cut(100, 30)},
      {"constant regions beside noise, colour", {160, 120}, {25, 15}, 3, kHalfFlat, Cut(60, 30)},
      {"template from a constant region", {160, 120}, {25, 15}, 3, kHalfFlat, Cut(10, 10)},
      {"constant patches, 7x3 template", {240, 192}, {7, 3}, 3, kPatches, Drawn(kNoise)},
      {"constant patches, 13x11 template, grey", {240, 192}, {13, 11}, 1, kPatches, Drawn(kNoise)},
      {"constant patches, 19x17 template", {240, 192}, {19, 17}, 3, kPatches, Cut(5, 5)},
      {"saturated, sums far beyond 2^24", {1600, 1200}, {700, 500}, 3, kSaturated, Drawn(kNoise)},
      {"12 MP photograph", {4032, 3024}, {1200, 500}, 3, kNoise, Cut(1500, 1200)},
  };
  for (const Case& c : cases) ExpectSameScores(c);
}

// A photograph that is a view into a larger image (rows not contiguous) is
// read row by row like any other.
TEST(MatchCcoeffNormed, ViewIntoALargerImage) {
  const cv::Mat whole = Filled(200, 150, 3, Fill::kNoise, 3);
  const cv::Mat photo = whole(cv::Rect(13, 7, 150, 120));
  const cv::Mat templ = photo(cv::Rect(40, 30, 33, 19)).clone();
  cv::Mat expected;
  cv::matchTemplate(photo, templ, expected, cv::TM_CCOEFF_NORMED);
  const cv::Mat got = MatchCcoeffNormed(photo, templ);
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_EQ(std::memcmp(got.data, expected.data, expected.total() * expected.elemSize()), 0);
}

}  // namespace
}  // namespace cw
