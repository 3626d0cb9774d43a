#include "crosswalk.h"

#include "condition/condition.h"
#include "scene_gen/scene.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <new>
#include <string>

namespace cw {
namespace {

const char kFile[] = "../input/config.json";

RunConfig Config() { return RunConfig::FromValues(1.0, 1, 80.0, 0.2, 0.5, 0.7, 0.5); }

// The tuning values with one key's value replaced as the file would give it.
Tuning With(ConfigValue RunConfig::*member, const char* key, nlohmann::json value) {
  RunConfig config = Config();
  config.*member = ConfigValue(key, kFile, std::move(value));
  return ResolveTuning(config);
}

TEST(Methods, EntryOneIsTheNormedCorrelationCoefficient) {
  EXPECT_STREQ(methods[kRunMethod].name, "TM_CCOEFF_NORMED");
  EXPECT_EQ(methods[kRunMethod].code, cv::TM_CCOEFF_NORMED);
  EXPECT_EQ(cv::TM_CCOEFF_NORMED, 5);
}

// 120 x 40: five bars 10 wide with gaps of 10 (columns 10-19, 30-39, ...,
// 90-99), rows 10 to 29, crossed by a level line at row 20.
cv::Mat Bars() {
  cv::Mat image(40, 120, CV_8UC1, cv::Scalar(0));
  for (int i = 0; i < 5; ++i) image(cv::Rect(10 + 20 * i, 10, 10, 20)).setTo(255);
  return image;
}

const ScanLine kLevel{{0, 20}, {119, 20}};

TEST(Counter, ThreeStagesOnBars) {
  const cv::Mat closed = Bars();
  cv::Mat plain = closed.clone();
  plain(cv::Rect(10, 10, 10, 10)).setTo(0);  // 100 pixels of paint worn off
  const Tuning tuning = ResolveTuning(Config());
  MeasureTrace trace;
  const MeasurementResult r = crosswalk().counter(closed, plain, kLevel, tuning, &trace);

  // Ends 90 apart with width 10: ceil(90 / 20) + 1 = 6. Band rows 9 to 30
  // (height 21): ideal area 10 x 21 x 5 = 1050; the box (rows 5-33,
  // columns 1-108) holds 900 white pixels of the plain image.
  EXPECT_EQ(r, MeasurementResult::Measured(6, (1.0 - 900.0 / 1050.0) * 100.0));
  EXPECT_EQ(trace.ended_at, MeasureStage::kAlignment);
  EXPECT_EQ(trace.result, r);
  ASSERT_EQ(trace.runs.size(), 5u);
  EXPECT_EQ(trace.runs[0].first, cv::Point(10, 20));
  EXPECT_EQ(trace.runs[0].closing, cv::Point(20, 20));
  EXPECT_EQ(trace.count.summary.white_width, 10.0);
  EXPECT_EQ(trace.count.summary.left, cv::Point(10, 20));
  EXPECT_EQ(trace.count.summary.right, cv::Point(100, 20));
  EXPECT_EQ(trace.count.summary.y_coordinate, 20);
  EXPECT_EQ(trace.band.region_origin, 50);
  EXPECT_EQ(trace.band.white_y_min, 9);
  EXPECT_EQ(trace.band.white_y_max, 30);
  EXPECT_EQ(trace.alignment.box, (PixelBox{1, 5, 109, 34}));
  EXPECT_EQ(trace.alignment.white_count, 900);
  EXPECT_EQ(trace.alignment.white_area_gt, 1050.0);
  EXPECT_EQ(cv::countNonZero(trace.alignment.dst != plain), 0);

  // Without a trace the result is the same.
  EXPECT_EQ(crosswalk().counter(closed, plain, kLevel, tuning), r);
}

TEST(Counter, FewRunsComesBeforeAnyTuningValueIsRead) {
  RunConfig config = Config();
  config.dif_white_line = ConfigValue("dif_white_line", kFile, "x");
  config.width_ratio = ConfigValue("width_ratio", kFile, 5);
  config.standard_white_width = ConfigValue("standard_white_width", kFile, "x");
  config.standard_white = ConfigValue("standard_white", kFile, "x");
  const cv::Mat black(40, 120, CV_8UC1, cv::Scalar(0));
  MeasureTrace trace;
  EXPECT_EQ(crosswalk().counter(black, black, kLevel, ResolveTuning(config), &trace),
            MeasurementResult::Error(MeasureError::kFewRuns));
  EXPECT_EQ(trace.ended_at, MeasureStage::kStripeScan);
}

TEST(Counter, NoEndsComesBeforeStandardWhiteIsRead) {
  RunConfig config = Config();
  config.standard_white_width = ConfigValue("standard_white_width", kFile, 1);
  config.standard_white = ConfigValue("standard_white", kFile, "x");
  EXPECT_EQ(crosswalk().counter(Bars(), Bars(), kLevel, ResolveTuning(config)),
            MeasurementResult::Error(MeasureError::kNoEnds));
}

TEST(Counter, StandardWhiteIsReadInTheBandStage) {
  const Tuning tuning = With(&RunConfig::standard_white, "standard_white", "half");
  EXPECT_THROW(crosswalk().counter(Bars(), Bars(), kLevel, tuning), RunError);
}

TEST(Counter, WidthRatioOfOneOrMoreEndsTheRun) {
  struct Case {
    nlohmann::json value;
    std::string message;
  };
  for (const Case& c :
       {Case{1.2, "../input/config.json: \"width_ratio\" must be below 1, found 1.2"},
        Case{1, "../input/config.json: \"width_ratio\" must be below 1, found 1"}}) {
    const Tuning tuning = With(&RunConfig::width_ratio, "width_ratio", c.value);
    try {
      crosswalk().counter(Bars(), Bars(), kLevel, tuning);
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
  EXPECT_EQ(crosswalk().counter(row, row, {{0, 0}, {19, 0}}, ResolveTuning(Config()), &trace),
            MeasurementResult::Error(MeasureError::kNoIdealArea));
  EXPECT_EQ(trace.band.white_y_min, 0);
  EXPECT_EQ(trace.band.white_y_max, 0);
  EXPECT_EQ(trace.ended_at, MeasureStage::kAlignment);
}

// A grey photograph with four light stripes.
cv::Mat Crossing() {
  scene::PlainCrossing c;
  c.size = {200, 120};
  c.stripe_width = 15;
  c.origin = {30, 40};
  c.stripe_height = 40;
  return scene::DrawPlainCrossing(c);
}

NamedImage Photo(cv::Mat image) {
  NamedImage photo;
  photo.name = "p";
  photo.path = "../input/crosswalk/p.JPG";
  photo.image = std::move(image);
  return photo;
}

TEST(MakePipelineContext, GammaTableOnlyWhenThereArePhotographsAndGammaIsUsable) {
  const std::vector<NamedImage> templates{Photo(Crossing()(cv::Rect(20, 30, 130, 60)).clone())};
  const Tuning good = With(&RunConfig::gamma, "gamma", 2.0);
  const PipelineContext context = MakePipelineContext(good, templates, 5, true);
  EXPECT_EQ(context.tuning, &good);
  EXPECT_EQ(context.templates, &templates);
  EXPECT_EQ(context.method, 5);
  EXPECT_EQ(cv::norm(context.gamma_table, BuildGammaTable(2.0), cv::NORM_INF), 0);

  EXPECT_TRUE(MakePipelineContext(good, templates, 5, false).gamma_table.empty());
  // A gamma its use cannot take builds no table and does not end the run yet.
  const Tuning bad = With(&RunConfig::gamma, "gamma", 0);
  EXPECT_TRUE(MakePipelineContext(bad, templates, 5, true).gamma_table.empty());
}

TEST(MakePipelineContext, NoTemplateEndsTheRunOnlyWhenThereArePhotographs) {
  const Tuning tuning = ResolveTuning(Config());
  const std::vector<NamedImage> none;
  EXPECT_NO_THROW(MakePipelineContext(tuning, none, 5, false));
  try {
    MakePipelineContext(tuning, none, 5, true);
    ADD_FAILURE() << "no RunError";
  } catch (const RunError& e) {
    EXPECT_EQ(std::string(e.what()),
              "no template to match the photographs against: the template folder holds no .JPG "
              "file");
  }
}

TEST(MeasureInBatch, OutcomesAndFailures) {
  const std::vector<NamedImage> templates{Photo(Crossing()(cv::Rect(20, 30, 130, 60)).clone())};
  const Tuning tuning = ResolveTuning(Config());
  const PipelineContext context = MakePipelineContext(tuning, templates, 5, true);

  // A measured photograph: the same as MeasurePhoto, no warning.
  const PhotoOutcome measured = MeasureInBatch(Photo(Crossing()), context);
  EXPECT_EQ(measured.result, MeasurePhoto(Photo(Crossing()), context).result);
  EXPECT_FALSE(measured.result.has_error);
  EXPECT_TRUE(measured.warnings.empty());

  // A file that could not be read: its ERROR line with one warning.
  NamedImage unreadable = Photo(cv::Mat());
  unreadable.read_error = "Permission denied";
  const PhotoOutcome denied = MeasureInBatch(unreadable, context);
  EXPECT_EQ(denied.result, MeasurementResult::Error(MeasureError::kUnreadable));
  EXPECT_EQ(denied.warnings,
            std::vector<std::string>{
                "warning: ../input/crosswalk/p.JPG: cannot be read (Permission denied); its line "
                "says ERROR"});

  // OpenCV refusing the photograph (one channel against a colour template)
  // gives the ERROR line with a warning rather than ending the run.
  cv::Mat grey;
  cv::cvtColor(Crossing(), grey, cv::COLOR_BGR2GRAY);
  const PhotoOutcome refused = MeasureInBatch(Photo(grey), context);
  EXPECT_EQ(refused.result, MeasurementResult::Error(MeasureError::kUnreadable));
  ASSERT_EQ(refused.warnings.size(), 1u);
  EXPECT_EQ(refused.warnings[0].rfind("warning: ../input/crosswalk/p.JPG: cannot be measured (", 0),
            0u)
      << refused.warnings[0];
  // In the user's words: no OpenCV assertion text.
  EXPECT_EQ(refused.warnings[0].find("OpenCV("), std::string::npos) << refused.warnings[0];
  EXPECT_EQ(refused.warnings[0].find(">"), std::string::npos) << refused.warnings[0];

  // A tuning value its use cannot take ends the run with its own message.
  const Tuning bad = With(&RunConfig::s_thresh, "s_thresh", "80");
  const PipelineContext bad_context = MakePipelineContext(bad, templates, 5, true);
  try {
    MeasureInBatch(Photo(Crossing()), bad_context);
    ADD_FAILURE() << "no RunError";
  } catch (const RunError& e) {
    EXPECT_EQ(std::string(e.what()),
              "../input/config.json: \"s_thresh\" must be a number, found \"80\"");
  }
}

// An allocator whose every allocation fails, as when memory runs out: by
// std::bad_alloc or by OpenCV's StsNoMem.
class FailingAllocator : public cv::MatAllocator {
 public:
  explicit FailingAllocator(bool opencv) : opencv_(opencv) {}
  cv::UMatData* allocate(int, const int*, int, void*, std::size_t*, cv::AccessFlag,
                         cv::UMatUsageFlags) const override {
    if (opencv_) CV_Error(cv::Error::StsNoMem, "Failed to allocate");
    throw std::bad_alloc();
  }
  bool allocate(cv::UMatData*, cv::AccessFlag, cv::UMatUsageFlags) const override { return false; }
  void deallocate(cv::UMatData*) const override {}

 private:
  bool opencv_;
};

TEST(MeasureInBatch, MemoryRunningOutGivesTheErrorLineAndIsMarkedForARetry) {
  const std::vector<NamedImage> templates{Photo(Crossing()(cv::Rect(20, 30, 130, 60)).clone())};
  const Tuning tuning = ResolveTuning(Config());
  const PipelineContext context = MakePipelineContext(tuning, templates, 5, true);
  const NamedImage photo = Photo(Crossing());
  for (const bool opencv : {false, true}) {
    SCOPED_TRACE(opencv ? "StsNoMem" : "std::bad_alloc");
    FailingAllocator failing(opencv);
    cv::MatAllocator* const previous = cv::Mat::getDefaultAllocator();
    cv::Mat::setDefaultAllocator(&failing);
    PhotoOutcome outcome;
    EXPECT_NO_THROW(outcome = MeasureInBatch(photo, context));
    cv::Mat::setDefaultAllocator(previous);
    EXPECT_TRUE(outcome.out_of_memory);
    EXPECT_EQ(outcome.result, MeasurementResult::Error(MeasureError::kUnreadable));
    EXPECT_EQ(outcome.warnings,
              std::vector<std::string>{"warning: ../input/crosswalk/p.JPG: cannot be measured (not "
                                       "enough memory to measure it); its line says ERROR"});
  }
  // Measured again with memory to spare, it gives its line.
  const PhotoOutcome again = MeasureInBatch(photo, context);
  EXPECT_FALSE(again.out_of_memory);
  EXPECT_FALSE(again.result.has_error);
}

// A JPEG whose frame header claims `width` x `height` pixels.
std::vector<std::uint8_t> ForgedJpeg(int width, int height) {
  std::vector<std::uint8_t> jpeg;
  cv::imencode(".jpg", cv::Mat(16, 16, CV_8UC3, cv::Scalar(80, 80, 80)), jpeg);
  for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height & 0xFF);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width & 0xFF);
      break;
    }
  }
  return jpeg;
}

TEST(PlanPhotoMemory, RefusesOnlyWhatCannotBeMeasuredEvenAlone) {
  const std::vector<ImageSize> templates{{1200, 500}};
  const std::uint64_t ceiling = std::uint64_t{8} << 30;
  const auto plan = [&](const std::vector<std::uint8_t>& bytes) {
    NamedImage photo;
    photo.path = "../input/crosswalk/x.JPG";
    photo.bytes = bytes;
    return PlanPhotoMemory(photo, templates, ceiling);
  };

  // 30000 x 20000 claimed: about 14.0 GB, never decoded.
  const PhotoMemory forged = plan(ForgedJpeg(30000, 20000));
  EXPECT_EQ(forged.refusal,
            "it claims 30000 × 20000 pixels; measuring it would need about 14.0 GB, more than the "
            "8.6 GB this run may use");
  EXPECT_EQ(forged.base_bytes + forged.match_bytes, 0u);

  // A real large photograph fits, alone if need be.
  const PhotoMemory large = plan(ForgedJpeg(16000, 12000));
  EXPECT_EQ(large.refusal, "");
  EXPECT_EQ(large.base_bytes, PhotoBaseBytes({16000, 12000}, ForgedJpeg(16000, 12000).size()));
  EXPECT_EQ(large.match_bytes, MatchBytes({16000, 12000}, {1200, 500}));

  // Beyond what the decoder takes: its own message says so.
  const PhotoMemory beyond = plan(ForgedJpeg(65000, 65000));
  EXPECT_EQ(beyond.refusal, "");
  EXPECT_EQ(beyond.base_bytes + beyond.match_bytes, 0u);

  // No size in the header: taken as 12 MP.
  const PhotoMemory unknown = plan({'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  EXPECT_EQ(unknown.refusal, "");
  EXPECT_EQ(unknown.match_bytes, MatchBytes({4032, 3024}, {1200, 500}));

  // A file that could not be read asks for nothing.
  NamedImage unreadable;
  unreadable.read_error = "permission denied";
  const PhotoMemory none = PlanPhotoMemory(unreadable, templates, ceiling);
  EXPECT_EQ(none.base_bytes + none.match_bytes, 0u);
  EXPECT_EQ(none.refusal, "");
}

TEST(PlanPhotoMemory, RefusedPhotographGetsItsErrorLineAndOneWarning) {
  const std::vector<NamedImage> templates{{"t", "t.JPG", cv::Mat(50, 120, CV_8UC3), {}, {}}};
  const Tuning tuning = ResolveTuning(Config());
  const PipelineContext context =
      MakePipelineContext(tuning, templates, cv::TM_CCOEFF_NORMED, true);
  NamedImage photo;
  photo.path = "../input/crosswalk/x.JPG";
  photo.bytes = ForgedJpeg(30000, 20000);
  PhotoMemory memory = PlanPhotoMemory(photo, {{120, 50}}, std::uint64_t{8} << 30);
  const PhotoOutcome outcome = MeasureInBatch(photo, context, nullptr, &memory);
  EXPECT_TRUE(outcome.result.has_error);
  ASSERT_EQ(outcome.warnings.size(), 1u);
  EXPECT_EQ(outcome.warnings[0].rfind("warning: ../input/crosswalk/x.JPG: cannot be measured (it "
                                      "claims 30000 × 20000 pixels; ",
                                      0),
            0u)
      << outcome.warnings[0];
}

TEST(RetryAlone, OnlyMemoryRunOutBesideOthersIsMeasuredAgain) {
  PhotoOutcome out_of_memory;
  out_of_memory.out_of_memory = true;
  const PhotoOutcome other;
  struct Case {
    const PhotoOutcome* outcome;
    bool was_alone, had_company, retry;
  };
  const Case cases[] = {
      {&out_of_memory, false, true, true},    // beside others: once more, alone
      {&out_of_memory, false, false, false},  // alone all along: its ERROR line
      {&out_of_memory, true, true, false},    // the retry itself: its ERROR line
      {&other, false, true, false},           // any other outcome stands
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RetryAlone(*c.outcome, c.was_alone, c.had_company), c.retry)
        << c.was_alone << c.had_company;
  }
}

TEST(FormatGigabytes, OneDecimalRounded) {
  EXPECT_EQ(FormatGigabytes(0), "0.0");
  EXPECT_EQ(FormatGigabytes(22'149'999'999), "22.1");
  EXPECT_EQ(FormatGigabytes(22'150'000'000), "22.2");
  EXPECT_EQ(FormatGigabytes(999'999'999), "1.0");
}

}  // namespace
}  // namespace cw
