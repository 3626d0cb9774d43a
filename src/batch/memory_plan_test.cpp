#include "batch/memory_plan.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace cw {
namespace {

RunConfig Config() { return RunConfig::FromValues(1.0, 1, 80.0, 0.2, 0.5, 0.7, 0.5); }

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

// A traced photograph keeps its trace and what is drawn from it, for its
// claimed size, until its commit; an untraced one keeps nothing.
TEST(PlanPhotoMemory, ATracedPhotographKeepsItsTraceAndItsDrawing) {
  NamedImage photo;
  photo.path = "../input/crosswalk/x.JPG";
  photo.bytes = ForgedJpeg(16, 3000);
  const std::uint64_t ceiling = std::uint64_t{8} << 30;
  ImageSize asked;
  const DrawingBytes drawing = [&](ImageSize size) {
    asked = size;
    return std::uint64_t{7} << 20;
  };
  const PhotoMemory plain = PlanPhotoMemory(photo, {{16, 16}}, ceiling, false, drawing);
  EXPECT_EQ(plain.kept_bytes, 0u);
  const PhotoMemory traced = PlanPhotoMemory(photo, {{16, 16}}, ceiling, true, drawing);
  EXPECT_EQ(asked.width, 16);
  EXPECT_EQ(asked.height, 3000);
  EXPECT_EQ(traced.kept_bytes,
            TracedPhotoBytes({16, 3000}, photo.bytes.size()) + (std::uint64_t{7} << 20));
  EXPECT_GE(traced.base_bytes, traced.kept_bytes);
}

TEST(PlanPhotoMemory, RefusedPhotographGetsItsErrorLineAndOneWarning) {
  const std::vector<NamedImage> templates{{"t", "t.JPG", cv::Mat(50, 120, CV_8UC3), {}, {}}};
  const Tuning tuning = ResolveTuning(Config());
  const PipelineContext context =
      MakePipelineContext(tuning, templates, methods[kRunMethod].code, true);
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
