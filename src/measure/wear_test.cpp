#include "measure/wear.h"

#include "numeric/portable_math.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace cw {

void PrintTo(const PixelBox& b, std::ostream* os) {
  *os << "{x " << b.x_min << ".." << b.x_max << ", y " << b.y_min << ".." << b.y_max << "}";
}

namespace {

TEST(TurnPoint, EndsLandOnOneRowWhenTheLineIsLevelled) {
  const double theta = ScanAngle({0, 30}, {79, 44});
  EXPECT_NEAR(theta, 10.049, 1e-3);
  EXPECT_EQ(TurnPoint({15, 32}, theta, 80, 60), cv::Point(15, 36));
  EXPECT_EQ(TurnPoint({65, 41}, theta, 80, 60), cv::Point(66, 36));
}

TEST(TurnPoint, TruncatesTowardZeroOutsideTheImage) {
  // A level line leaves an end where it is, even outside the image.
  EXPECT_EQ(TurnPoint({-3, 7}, 0.0, 80, 60), cv::Point(-3, 7));
  // A quarter turn about (3, 2.5) takes (10, 0) to (0.5, -4.5): truncated
  // toward zero that is (0, -4), not the floor's -5.
  EXPECT_EQ(TurnPoint({10, 0}, 90.0, 6, 5), cv::Point(0, -4));
}

// The rotation is OpenCV's own formula with the portable sine and cosine, so
// wherever this platform's library agrees with them on the angle it is
// OpenCV's matrix to the bit: over scan-line angles, round angles, image
// centres with halves and a scale other than 1.
TEST(RotationMatrix2D, EqualsOpenCVsMatrixWhereTheLibraryAgrees) {
  std::vector<double> angles = {0.0, 45.0, -45.0, 90.0, -90.0, 10.0, 30.0, 1e-7, -0.5};
  for (int dx = 1; dx <= 400; dx += 7) {
    for (int dy = -dx; dy <= dx; dy += 3) angles.push_back(ScanAngle({0, 0}, {dx, dy}));
  }
  const cv::Point2f centres[] = {{40.0f, 30.0f}, {2015.5f, 1511.5f}, {599.5f, 450.0f}};
  int compared = 0;
  int cases = 0;
  for (double angle : angles) {
    const double a = angle * (std::numbers::pi / 180.0);
    const bool library_agrees = std::sin(a) == PortableSin(a) && std::cos(a) == PortableCos(a);
    for (const cv::Point2f& centre : centres) {
      for (double scale : {1.0, 0.5}) {
        ++cases;
        if (!library_agrees) continue;
        ++compared;
        const cv::Mat expected = cv::getRotationMatrix2D(centre, angle, scale);
        const cv::Matx23d got = RotationMatrix2D(centre, angle, scale);
        ASSERT_EQ(expected.type(), CV_64F);
        EXPECT_EQ(std::memcmp(expected.ptr<double>(), got.val, sizeof got.val), 0)
            << "angle " << angle << ", centre " << centre << ", scale " << scale << "\n"
            << expected << "\n"
            << cv::Mat(got);
      }
    }
  }
  // The libraries measured round differently from the correctly rounded
  // value for well under 1 % of these arguments.
  EXPECT_GT(compared, cases * 9 / 10);
}

struct BoxCase {
  std::string name;
  cv::Point left_rt;
  cv::Point right_rt;
  int y_coordinate;
  int white_y_min;
  int white_y_max;
  PixelBox box;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class Box : public ::testing::TestWithParam<BoxCase> {};

TEST_P(Box, LimitsAndMargins) {
  const BoxCase& c = GetParam();
  EXPECT_EQ(
      TrimmingBox(c.left_rt, c.right_rt, c.y_coordinate, c.white_y_min, c.white_y_max, 80, 60),
      c.box);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Box,
    ::testing::Values(
        // Band 13: 6, then 2.4, then 2; span 40: 20, then 4.
        BoxCase{"WorkedExample", {15, 30}, {55, 30}, 30, 24, 37, {11, 22, 59, 39}},
        // Margin 6 takes x_max to 81, held at the width - 1.
        BoxCase{"RightEdgeHeldAtWidthMinusOne", {15, 30}, {75, 30}, 30, 24, 37, {9, 22, 79, 39}},
        // Band 5: 2 x 0.4 = 0.8 gives no margin (5 x 0.2 would give 1).
        BoxCase{"BandFiveHasNoMargin", {15, 30}, {55, 30}, 30, 28, 33, {11, 28, 59, 33}},
        // Band 15: 7 x 0.4 = 2.8 gives 2 (15 x 0.2 would give 3).
        BoxCase{"BandFifteenHasMarginTwo", {15, 30}, {55, 30}, 30, 23, 38, {11, 21, 59, 40}},
        // Rows from left_rt's row only; limits below 0 and beyond the height.
        BoxCase{"TopAndBottomHeld", {4, 40}, {40, 55}, 30, 0, 59, {1, 0, 43, 59}},
        // right_rt left of left_rt: -9 // 2 is -5, times 0.2 is -1.
        BoxCase{"NegativeSpanFloors", {50, 30}, {41, 30}, 30, 24, 37, {51, 22, 40, 39}}),
    [](const auto& info) { return info.param.name; });

TEST(WearRate, RealZeroAndClampedZeroStayApart) {
  EXPECT_EQ(IdealArea(4.0, 24, 37, 6), 260.0);
  EXPECT_EQ(WearRate(6, 195, 260.0), MeasurementResult::Measured(6, 25.0));
  EXPECT_EQ(WearRate(6, 260, 260.0), MeasurementResult::Measured(6, 0.0));
  EXPECT_EQ(WearRate(6, 261, 260.0), MeasurementResult::ClampedZero(6));
  EXPECT_EQ(WearRate(6, 300, 260.0), MeasurementResult::ClampedZero(6));
  EXPECT_EQ(WearRate(6, 0, 260.0), MeasurementResult::Measured(6, 100.0));
}

StripeSummary LevelSummary(cv::Point left, cv::Point right) {
  return {.vec1 = {0, 30},
          .vec2 = {79, 30},
          .x_min = 0,
          .x_max = 79,
          .white_width = 4.0,
          .cw_num = 6,
          .left = left,
          .right = right,
          .y_coordinate = 30};
}

TEST(AlignAndRate, CountsOnlyFullWhiteInsideTheBox) {
  // The box is rows 22..38, columns 11..58. 195 white pixels inside it;
  // white just outside it and 254 inside it do not count.
  cv::Mat image(60, 80, CV_8UC1, cv::Scalar(0));
  image(cv::Rect(11, 22, 15, 13)).setTo(255);  // 195
  image.row(21).setTo(255);
  image.row(39).setTo(255);
  image.col(10).setTo(255);
  image.col(59).setTo(255);
  image(cv::Rect(30, 25, 10, 10)).setTo(254);
  const Alignment a = AlignAndRate(image, LevelSummary({15, 30}, {55, 30}), 24, 37);
  EXPECT_EQ(a.theta, 0.0);
  EXPECT_EQ(cv::countNonZero(a.dst != image), 0);
  EXPECT_EQ(a.left_rt, cv::Point(15, 30));
  EXPECT_EQ(a.right_rt, cv::Point(55, 30));
  EXPECT_EQ(a.box, (PixelBox{11, 22, 59, 39}));
  EXPECT_EQ(a.white_count, 195);
  EXPECT_EQ(a.white_area_gt, 260.0);
  EXPECT_EQ(a.result, MeasurementResult::Measured(6, 25.0));
}

TEST(AlignAndRate, HeldRightEdgeLeavesTheLastColumnOut) {
  cv::Mat image(60, 80, CV_8UC1, cv::Scalar(0));
  image.col(78).setTo(255);
  image.col(79).setTo(255);
  const Alignment a = AlignAndRate(image, LevelSummary({15, 30}, {75, 30}), 24, 37);
  EXPECT_EQ(a.box.x_max, 79);
  EXPECT_EQ(a.white_count, 39 - 22);  // column 78 only
}

TEST(AlignAndRate, EmptyBoxIsAFullWearRate) {
  cv::Mat image(60, 80, CV_8UC1, cv::Scalar(255));
  const Alignment a = AlignAndRate(image, LevelSummary({50, 30}, {41, 30}), 24, 37);
  EXPECT_TRUE(a.box.empty());
  EXPECT_EQ(a.result, MeasurementResult::Measured(6, 100.0));
}

TEST(AlignAndRate, ZeroBandHeightIsError3) {
  cv::Mat image(60, 80, CV_8UC1, cv::Scalar(255));
  const Alignment a = AlignAndRate(image, LevelSummary({15, 30}, {55, 30}), 30, 30);
  EXPECT_EQ(a.result, MeasurementResult::Error(MeasureError::kNoIdealArea));
}

TEST(AlignAndRate, TurnedEdgesBelow255DoNotCount) {
  // A sloped line turns a white block; bilinear values along its edges
  // fall between 0 and 255 and stay out of the count.
  cv::Mat image(60, 80, CV_8UC1, cv::Scalar(0));
  image(cv::Rect(20, 20, 40, 20)).setTo(255);
  StripeSummary s = LevelSummary({15, 32}, {65, 41});
  s.vec2 = {79, 44};
  const Alignment a = AlignAndRate(image, s, 24, 37);
  int full = 0;
  int between = 0;
  for (int r = a.box.y_min; r < a.box.y_max; ++r) {
    for (int c = a.box.x_min; c < a.box.x_max; ++c) {
      const int v = a.dst.at<std::uint8_t>(r, c);
      full += v == 255;
      between += v > 0 && v < 255;
    }
  }
  EXPECT_GT(between, 0);
  EXPECT_EQ(a.white_count, full);
}

}  // namespace
}  // namespace cw
