#include "measure/band.h"

#include <gtest/gtest.h>

namespace cw {
namespace {

void Fill(cv::Mat& image, int x0, int x1, int y0, int y1) {
  image(cv::Range(y0, y1 + 1), cv::Range(x0, x1 + 1)).setTo(255);
}

// 20 rows; columns 1, 2, 5, 6 white from row 7 to 12, columns 1 and 2 also
// in rows 13 and 14.
cv::Mat WorkedImage() {
  cv::Mat image(20, 10, CV_8UC1, cv::Scalar(0));
  Fill(image, 1, 2, 7, 14);
  Fill(image, 5, 6, 7, 12);
  return image;
}

TEST(BandExtent, WorkedExampleCountEqualToThresholdGoesOn) {
  // Rows 13 and 14 count 2, which equals T = 2 and does not end the scan.
  const BandExtent b = BandExtentOf(WorkedImage(), {0, 10}, {9, 10}, 10, 0.5);
  EXPECT_EQ(b.region_origin, 4);
  EXPECT_EQ(b.white_y_min, 6);
  EXPECT_EQ(b.white_y_max, 15);
}

TEST(BandExtent, NoCountBelowThresholdReachesTheImageEdges) {
  const BandExtent b = BandExtentOf(WorkedImage(), {0, 10}, {9, 10}, 10, 0.0);
  EXPECT_EQ(b.white_y_min, 0);
  EXPECT_EQ(b.white_y_max, 19);
}

TEST(BandExtent, LineOnTheFirstOrLastRowHasNoShiftThatWay) {
  cv::Mat top(20, 10, CV_8UC1, cv::Scalar(0));
  Fill(top, 2, 4, 0, 3);
  const BandExtent t = BandExtentOf(top, {0, 0}, {9, 0}, 0, 0.5);
  EXPECT_EQ(t.white_y_min, 0);
  EXPECT_EQ(t.white_y_max, 4);

  cv::Mat bottom(20, 10, CV_8UC1, cv::Scalar(0));
  Fill(bottom, 2, 4, 16, 19);
  const BandExtent b = BandExtentOf(bottom, {0, 19}, {9, 19}, 19, 0.5);
  EXPECT_EQ(b.white_y_min, 15);
  EXPECT_EQ(b.white_y_max, 19);
}

TEST(BandExtent, LastColumnOfTheScanNeverCounts) {
  // Column 9 (x_max) is white everywhere. Counted, it would keep every
  // shift at or above T and the band would reach row 0.
  cv::Mat image(20, 10, CV_8UC1, cv::Scalar(0));
  Fill(image, 1, 2, 8, 12);
  Fill(image, 9, 9, 0, 19);
  const BandExtent b = BandExtentOf(image, {0, 10}, {9, 10}, 10, 0.3);
  EXPECT_EQ(b.region_origin, 2);
  EXPECT_EQ(b.white_y_min, 7);
  EXPECT_EQ(b.white_y_max, 13);
}

TEST(BandExtent, ShiftThatLiftsTheFirstColumnOutCountsNothing) {
  // An all-white image and a line whose row grows from 2 to 12: the third
  // upward shift puts column 0 above row 0, so that shift counts 0 although
  // most of the shifted line is still inside. Downward, the count stops only
  // at the far columns and stays above T up to the last shift tried.
  cv::Mat image(20, 20, CV_8UC1, cv::Scalar(255));
  const BandExtent b = BandExtentOf(image, {0, 2}, {19, 12}, 7, 0.5);
  EXPECT_EQ(b.region_origin, 19);
  EXPECT_EQ(b.white_y_min, 4);
  EXPECT_EQ(b.white_y_max, 19);
}

}  // namespace
}  // namespace cw
