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

struct Case {
  const char* what;
  int width, height;             // the photograph
  int templ_width, templ_height;
  int channels;
  Fill photo;
  // The template is cut from the photograph at (cut_x, cut_y) when `cut`,
  // else drawn with `templ_fill` (seed 99).
  bool cut;
  int cut_x, cut_y;
  Fill templ_fill;
};

// The scores against the library's TM_CCOEFF_NORMED, compared byte for byte:
// "close" is not enough, since the best score picks the template and its
// position, and a tie broken differently moves the cut-out.
void ExpectSameScores(const Case& c) {
  const cv::Mat photo = Filled(c.width, c.height, c.channels, c.photo, 7);
  const cv::Mat templ =
      c.cut ? photo(cv::Rect(c.cut_x, c.cut_y, c.templ_width, c.templ_height)).clone()
            : Filled(c.templ_width, c.templ_height, c.channels, c.templ_fill, 99);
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
  const Case cases[] = {
      {"1x1 photograph and template, grey", 1, 1, 1, 1, 1, Fill::kNoise, true, 0, 0, Fill::kNoise},
      {"1x1 photograph and template, colour", 1, 1, 1, 1, 3, Fill::kNoise, true, 0, 0,
       Fill::kNoise},
      {"1x1 template on noise, grey", 40, 30, 1, 1, 1, Fill::kNoise, true, 5, 5, Fill::kNoise},
      {"1x1 template on noise, colour", 40, 30, 1, 1, 3, Fill::kNoise, true, 5, 5, Fill::kNoise},
      {"one-row template", 60, 20, 13, 1, 3, Fill::kNoise, true, 2, 9, Fill::kNoise},
      {"one-column template", 20, 60, 1, 13, 3, Fill::kNoise, true, 9, 2, Fill::kNoise},
      {"template as large as the photograph", 50, 40, 50, 40, 3, Fill::kNoise, true, 0, 0,
       Fill::kNoise},
      {"cut from noise, grey", 300, 200, 37, 21, 1, Fill::kNoise, true, 100, 50, Fill::kNoise},
      {"cut from noise, colour", 300, 200, 37, 21, 3, Fill::kNoise, true, 100, 50, Fill::kNoise},
      {"cut from noise, two channels", 120, 90, 17, 11, 2, Fill::kNoise, true, 30, 20,
       Fill::kNoise},
      {"cut from noise, four channels", 120, 90, 17, 11, 4, Fill::kNoise, true, 30, 20,
       Fill::kNoise},
      {"foreign noise template", 256, 256, 64, 48, 3, Fill::kNoise, false, 0, 0, Fill::kNoise},
      {"smooth photograph: scores near 1 all round", 320, 240, 40, 30, 3, Fill::kSmooth, true,
       150, 100, Fill::kNoise},
      {"tiny variances beside large sums, grey", 200, 150, 30, 20, 1, Fill::kTwoLevels, true, 7, 9,
       Fill::kNoise},
      {"tiny variances beside large sums, colour", 200, 150, 30, 20, 3, Fill::kTwoLevels, true, 7,
       9, Fill::kNoise},
      {"flat template on noise", 100, 80, 20, 10, 3, Fill::kNoise, false, 0, 0, Fill::kConstant},
      {"flat template, grey", 100, 80, 20, 10, 1, Fill::kNoise, false, 0, 0, Fill::kConstant},
      {"flat 1x1 template", 30, 20, 1, 1, 3, Fill::kNoise, false, 0, 0, Fill::kConstant},
      {"constant photograph: no window has variance", 100, 80, 20, 10, 3, Fill::kConstant, false,
       0, 0, Fill::kNoise},
      {"saturated photograph", 100, 80, 20, 10, 3, Fill::kSaturated, false, 0, 0, Fill::kNoise},
      {"saturated photograph and template", 100, 80, 20, 10, 3, Fill::kSaturated, true, 0, 0,
       Fill::kNoise},
      {"constant regions beside noise, grey", 160, 120, 25, 15, 1, Fill::kHalfFlat, true, 100, 30,
       Fill::kNoise},
      {"constant regions beside noise, colour", 160, 120, 25, 15, 3, Fill::kHalfFlat, true, 60, 30,
       Fill::kNoise},
      {"template from a constant region", 160, 120, 25, 15, 3, Fill::kHalfFlat, true, 10, 10,
       Fill::kNoise},
      {"constant patches, 7x3 template", 240, 192, 7, 3, 3, Fill::kPatches, false, 0, 0,
       Fill::kNoise},
      {"constant patches, 13x11 template, grey", 240, 192, 13, 11, 1, Fill::kPatches, false, 0, 0,
       Fill::kNoise},
      {"constant patches, 19x17 template", 240, 192, 19, 17, 3, Fill::kPatches, true, 5, 5,
       Fill::kNoise},
      {"large saturated photograph: sums far beyond 2^24", 1600, 1200, 700, 500, 3,
       Fill::kSaturated, false, 0, 0, Fill::kNoise},
      {"12 MP photograph, 1200x500 template", 4032, 3024, 1200, 500, 3, Fill::kNoise, true, 1500,
       1200, Fill::kNoise},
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
