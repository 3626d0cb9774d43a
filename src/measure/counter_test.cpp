#include "measure/counter.h"

#include <gtest/gtest.h>

#include <string>

namespace cw {
namespace {

const char kFile[] = "../input/config.json";

RunConfig Tuning() { return RunConfig::FromValues(1.0, 1, 80.0, 0.2, 0.5, 0.7, 0.5); }

// 120 x 40: five bars 10 wide with gaps of 10 (columns 10-19, 30-39, ...,
// 90-99), rows 10 to 29, crossed by a level line at row 20.
cv::Mat Bars() {
  cv::Mat image(40, 120, CV_8UC1, cv::Scalar(0));
  for (int i = 0; i < 5; ++i) image(cv::Rect(10 + 20 * i, 10, 10, 20)).setTo(255);
  return image;
}

TEST(Counter, ThreeStagesOnBars) {
  const cv::Mat closed = Bars();
  cv::Mat plain = closed.clone();
  plain(cv::Rect(10, 10, 10, 10)).setTo(0);  // 100 pixels of paint worn off
  MeasureTrace trace;
  const MeasurementResult r = counter(closed, plain, {0, 20}, {119, 20}, Tuning(), &trace);

  // Ends 90 apart with width 10: ceil(90 / 20) + 1 = 6. Band rows 9 to 30
  // (height 21): ideal area 10 x 21 x 5 = 1050; the box (rows 5-33,
  // columns 1-108) holds 900 white pixels of the plain image.
  EXPECT_EQ(r, MeasurementResult::Measured(6, (1.0 - 900.0 / 1050.0) * 100.0));
  EXPECT_EQ(trace.ended_at, MeasureStage::kAlignment);
  EXPECT_EQ(trace.result, r);
  ASSERT_EQ(trace.runs.size(), 5u);
  EXPECT_EQ(trace.runs[0].first, cv::Point(10, 20));
  EXPECT_EQ(trace.runs[0].closing, cv::Point(20, 20));
  EXPECT_EQ(trace.white_width, 10.0);
  EXPECT_EQ(trace.left, cv::Point(10, 20));
  EXPECT_EQ(trace.right, cv::Point(100, 20));
  EXPECT_EQ(trace.y_coordinate, 20);
  EXPECT_EQ(trace.region_origin, 50);
  EXPECT_EQ(trace.white_y_min, 9);
  EXPECT_EQ(trace.white_y_max, 30);
  EXPECT_EQ(trace.alignment.box, (TrimBox{1, 5, 109, 34}));
  EXPECT_EQ(trace.alignment.white_count, 900);
  EXPECT_EQ(trace.alignment.white_area_gt, 1050.0);
  EXPECT_EQ(cv::countNonZero(trace.alignment.dst != plain), 0);

  // Without a trace the result is the same.
  EXPECT_EQ(counter(closed, plain, {0, 20}, {119, 20}, Tuning()), r);
}

TEST(Counter, FewRunsComesBeforeAnyTuningValueIsRead) {
  RunConfig config = Tuning();
  config.dif_white_line = ConfigValue("dif_white_line", kFile, "x");
  config.width_ratio = ConfigValue("width_ratio", kFile, 5);
  config.standard_white_width = ConfigValue("standard_white_width", kFile, "x");
  config.standard_white = ConfigValue("standard_white", kFile, "x");
  const cv::Mat black(40, 120, CV_8UC1, cv::Scalar(0));
  MeasureTrace trace;
  EXPECT_EQ(counter(black, black, {0, 20}, {119, 20}, config, &trace),
            MeasurementResult::Error(MeasureError::kFewRuns));
  EXPECT_EQ(trace.ended_at, MeasureStage::kStripeScan);
}

TEST(Counter, NoEndsComesBeforeStandardWhiteIsRead) {
  RunConfig config = Tuning();
  config.standard_white_width = ConfigValue("standard_white_width", kFile, 1);
  config.standard_white = ConfigValue("standard_white", kFile, "x");
  EXPECT_EQ(counter(Bars(), Bars(), {0, 20}, {119, 20}, config),
            MeasurementResult::Error(MeasureError::kNoEnds));
}

TEST(Counter, StandardWhiteIsReadInTheBandStage) {
  RunConfig config = Tuning();
  config.standard_white = ConfigValue("standard_white", kFile, "half");
  EXPECT_THROW(counter(Bars(), Bars(), {0, 20}, {119, 20}, config), RunError);
}

TEST(Counter, WidthRatioOfOneOrMoreEndsTheRun) {
  struct Case {
    nlohmann::json value;
    std::string message;
  };
  for (const Case& c : {Case{1.2, "../input/config.json: \"width_ratio\" must be below 1, found 1.2"},
                        Case{1, "../input/config.json: \"width_ratio\" must be below 1, found 1"}}) {
    RunConfig config = Tuning();
    config.width_ratio = ConfigValue("width_ratio", kFile, c.value);
    try {
      counter(Bars(), Bars(), {0, 20}, {119, 20}, config);
      ADD_FAILURE() << "no RunError for " << c.value.dump();
    } catch (const RunError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(Counter, OneRowImageIsError3) {
  cv::Mat row(1, 20, CV_8UC1, cv::Scalar(0));
  for (int x : {1, 2, 5, 6, 9, 10, 13, 14}) row.at<std::uint8_t>(0, x) = 255;
  MeasureTrace trace;
  EXPECT_EQ(counter(row, row, {0, 0}, {19, 0}, Tuning(), &trace),
            MeasurementResult::Error(MeasureError::kNoIdealArea));
  EXPECT_EQ(trace.white_y_min, 0);
  EXPECT_EQ(trace.white_y_max, 0);
  EXPECT_EQ(trace.ended_at, MeasureStage::kAlignment);
}

}  // namespace
}  // namespace cw
