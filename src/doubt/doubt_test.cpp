#include "doubt/doubt.h"

#include "scene_gen/scene.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <set>
#include <string>

namespace cw::doubt {
namespace {

// The figures of a line that nothing is wrong with.
DoubtFeatures Clean() {
  return DoubtFeatures{.measured = true,
                       .located = true,
                       .has_line = true,
                       .has_count = true,
                       .has_band = true,
                       .score = 0.8,
                       .tilt_deg = 1.0,
                       .left_margin = 0.1,
                       .right_margin = 0.1,
                       .height_share = 0.3,
                       .band_share = 0.8,
                       .width_spread = 1.2,
                       .narrowing = 0.02,
                       .white_row = 0.55,
                       .long_runs = 6,
                       .count_excess = 0,
                       .run_ratio = 1.0,
                       .pairs = 6.5,
                       .borderline = 0.0,
                       .fill = 0.7,
                       .gap_spread = 1.1,
                       .short_run = 0.9,
                       .paint_share = 0.85,
                       .contrast = 0.45,
                       .stripe_share = 0.06,
                       .crossing_share = 0.8};
}

bool Has(const std::vector<Doubt>& doubts, DoubtCode code) {
  for (const Doubt& d : doubts)
    if (d.code == code) return true;
  return false;
}

// How a case changes the clean figures and the result before reading doubts.
using Change = std::function<void(DoubtFeatures&, MeasurementResult&)>;

// The change that sets one figure alone.
Change Set(double DoubtFeatures::*figure, double value) {
  return [figure, value](DoubtFeatures& f, MeasurementResult&) { f.*figure = value; };
}

TEST(DoubtsFrom, CleanFiguresRaiseNothing) {
  EXPECT_TRUE(DoubtsFrom(Clean(), MeasurementResult::Measured(7, 30.0)).empty());
}

// Each reason: the figure that raises it, the words that must carry its
// figure, and whether the photographer can do something about it.
TEST(DoubtsFrom, EachReasonWithItsFigureAndHint) {
  struct Case {
    DoubtCode code;
    Change make;
    std::string words;  // in the English reason
    bool hint;
  };
  const Case cases[] = {
      {DoubtCode::kNotMeasured,
       [](DoubtFeatures& f, MeasurementResult& r) {
         r = MeasurementResult::Error(MeasureError::kNoEnds);
         f.measured = f.has_count = f.has_band = false;
       },
       "could not be measured (error:2)", false},
      {DoubtCode::kTilted, Set(&DoubtFeatures::tilt_deg, -12.2), "tilted 12°", true},
      {DoubtCode::kCutLeft,
       [](DoubtFeatures& f, MeasurementResult&) {
         f.left_edge_white = 0.9;
         f.left_margin = 0.0;
       },
       "runs out of the picture on the left (white reaches the edge on 90 % of the band's rows)",
       true},
      {DoubtCode::kCutRight, Set(&DoubtFeatures::right_margin, 0.001),
       "runs out of the picture on the right (its end 0.1 % of the width from the edge)", true},
      {DoubtCode::kSmall, Set(&DoubtFeatures::height_share, 0.05),
       "only 5 % of the picture's height", true},
      {DoubtCode::kOblique, Set(&DoubtFeatures::narrowing, 0.4), "40 % narrower", true},
      {DoubtCode::kWeakMatch, Set(&DoubtFeatures::score, 0.08), "matched weakly (score 0.08)",
       false},
      {DoubtCode::kCountOverRuns,
       [](DoubtFeatures& f, MeasurementResult&) {
         f.long_runs = 4;
         f.count_excess = 4;
         f.run_ratio = 0.5;
       },
       "more stripes counted (9) than long white runs on the scan line (4)", false},
      {DoubtCode::kCountUnderRuns,
       [](DoubtFeatures& f, MeasurementResult&) {
         f.long_runs = 9;
         f.count_excess = -4;
         f.run_ratio = 1.8;
       },
       "fewer stripes counted (6) than long white runs on the scan line (9)", false},
      {DoubtCode::kBorderline,
       [](DoubtFeatures& f, MeasurementResult&) {
         f.pairs = 6.002;
         f.borderline = 0.996;
       },
       "6.00 stripe widths and gaps", false},
      {DoubtCode::kClamped,
       [](DoubtFeatures& f, MeasurementResult& r) {
         r = MeasurementResult::ClampedZero(7);
         f.clamped = true;
         f.fill = 1.3;
       },
       "more white than the ideal (130 % of it), so the rate was clamped to 0 %", false},
      {DoubtCode::kUnevenWidths, Set(&DoubtFeatures::width_spread, 6.0),
       "vary 6.0-fold along the row", false},
      {DoubtCode::kThinBand, Set(&DoubtFeatures::band_share, 0.1),
       "thin sliver of the cut-out (10 %", false},
      {DoubtCode::kFaintPaint, Set(&DoubtFeatures::contrast, 0.2),
       "stands out little from the road (grey levels 0.20 apart)", false},
      {DoubtCode::kBridgedPaint, Set(&DoubtFeatures::paint_share, 0.45),
       "only 45 % of the band's white is paint", false},
      {DoubtCode::kThinStripes, Set(&DoubtFeatures::stripe_share, 0.02),
       "thin for the cut-out (2.0 % of its width)", false},
      {DoubtCode::kNarrowCrossing, Set(&DoubtFeatures::crossing_share, 0.4),
       "spans only 40 % of the cut-out's width", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CodeName(c.code));
    DoubtFeatures f = Clean();
    MeasurementResult r = MeasurementResult::Measured(7, 30.0);
    c.make(f, r);
    const std::vector<Doubt> doubts = DoubtsFrom(f, r);
    ASSERT_EQ(doubts.size(), 1u);
    const Doubt& d = doubts[0];
    EXPECT_EQ(d.code, c.code);
    EXPECT_NE(d.reason_en.find(c.words), std::string::npos) << d.reason_en;
    EXPECT_FALSE(d.reason_ja.empty());
    EXPECT_EQ(!d.hint_en.empty(), c.hint);
    EXPECT_EQ(!d.hint_ja.empty(), c.hint);
  }
}

TEST(DoubtsFrom, AWhiteRowIsRaisedOnlyWhenAsked) {
  DoubtFeatures f = Clean();
  f.white_row = 1.0;
  EXPECT_TRUE(DoubtsFrom(f, MeasurementResult::Measured(7, 3.0)).empty());
  DoubtLimits limits;
  limits.white_row = 0.9;
  const std::vector<Doubt> doubts = DoubtsFrom(f, MeasurementResult::Measured(7, 3.0), limits);
  ASSERT_EQ(doubts.size(), 1u);
  EXPECT_NE(doubts[0].reason_en.find("100 % white"), std::string::npos);
}

TEST(CodeName, EveryCodeHasItsOwnName) {
  std::set<std::string> names;
  for (int c = 0; c < kDoubtCodes; ++c) names.insert(CodeName(static_cast<DoubtCode>(c)));
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kDoubtCodes));
}

// A second reading that found a row.
second::SecondReading Read(int count, double wear) {
  second::SecondReading s;
  s.reason = second::NoReading::kNone;
  s.count = count;
  s.wear_rate = wear;
  return s;
}

second::SecondReading NoRead(second::NoReading reason) {
  second::SecondReading s;
  s.reason = reason;
  return s;
}

// The cross-check, the first doubt: the second reading against the
// report's count and wear (wear rates further apart than the limit), or no
// second reading; with the figures of both in its words.
TEST(CrossCheck, TheReadingsDisagreeOrThereIsNoSecondReading) {
  struct Case {
    const char* what;
    second::SecondReading second;
    MeasurementResult result;
    std::vector<DoubtCode> codes;
    std::vector<std::string> en;  // each raised doubt's English reason, in order
    std::vector<std::string> ja;
  };
  using C = DoubtCode;
  const MeasurementResult report = MeasurementResult::Measured(10, 12.0);
  const double limit = DoubtLimits{}.wear_diff;
  const Case cases[] = {
      {"the same count, wear 3 points apart", Read(10, 15.0), report, {}, {}, {}},
      {"wear exactly at the limit", Read(10, 12.0 + limit), report, {}, {}, {}},
      {"wear exactly at the limit below", Read(10, 12.0 - limit), report, {}, {}, {}},
      {"counts differ by one",
       Read(9, 12.0),
       report,
       {C::kCountsDiffer},
       {"the second reading counts 9, the report 10"},
       {"2 つ目の読み取りでは9本、報告では10本です"}},
      {"counts differ by two",
       Read(8, 14.0),
       report,
       {C::kCountsDiffer},
       {"the second reading counts 8, the report 10"},
       {"2 つ目の読み取りでは8本、報告では10本です"}},
      {"wear just past the limit", Read(10, 12.5 + limit), report, {C::kWearsDiffer}, {}, {}},
      {"wear far apart",
       Read(10, 41.0),
       report,
       {C::kWearsDiffer},
       {"the second reading's wear is 41 %, the report's 12 %"},
       {"2 つ目の読み取りの摩耗率は41%、報告では12%です"}},
      {"wear far apart the other way", Read(10, 11.5 - limit), report, {C::kWearsDiffer}, {}, {}},
      {"both differ",
       Read(8, 41.0),
       report,
       {C::kCountsDiffer, C::kWearsDiffer},
       {"the second reading counts 8, the report 10",
        "the second reading's wear is 41 %, the report's 12 %"},
       {}},
      {"the clamped 0 counts as 0 %",
       Read(9, 30.0),
       MeasurementResult::ClampedZero(9),
       {C::kWearsDiffer},
       {"the second reading's wear is 30 %, the report's 0 %"},
       {}},
      {"the clamped 0 near a small wear",
       Read(9, 6.0),
       MeasurementResult::ClampedZero(9),
       {},
       {},
       {}},
      {"no row",
       NoRead(second::NoReading::kNoRow),
       report,
       {C::kNoSecond},
       {"there is no second reading to check the report against: no row of stripes was found"},
       {"報告を確かめる 2 つ目の読み取りがありません：縞の列が見つかりません"}},
      {"cut on both sides",
       NoRead(second::NoReading::kCutBothSides),
       report,
       {C::kNoSecond},
       {std::string("there is no second reading to check the report against: ") +
        second::ReasonEn(second::NoReading::kCutBothSides)},
       {std::string("報告を確かめる 2 つ目の読み取りがありません：") +
        second::ReasonJa(second::NoReading::kCutBothSides)}},
      {"an ERROR line is not cross-checked",
       Read(8, 40.0),
       MeasurementResult::Error(MeasureError::kFewRuns),
       {C::kNotMeasured},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoubtFeatures f = Clean();
    MeasurementResult result = c.result;
    if (result.has_error) f.measured = f.has_count = f.has_band = false;
    AddSecondReading(c.second, result, &f);
    const std::vector<Doubt> doubts = DoubtsFrom(f, result);
    std::vector<DoubtCode> codes;
    for (const Doubt& d : doubts) codes.push_back(d.code);
    EXPECT_EQ(codes, c.codes);
    for (std::size_t i = 0; i < c.en.size() && i < doubts.size(); ++i)
      EXPECT_EQ(doubts[i].reason_en, c.en[i]);
    for (std::size_t i = 0; i < c.ja.size() && i < doubts.size(); ++i)
      EXPECT_EQ(doubts[i].reason_ja, c.ja[i]);
    // The cross-check marks the line on its own.
    for (const Doubt& d : doubts) EXPECT_TRUE(d.marks) << CodeName(d.code);
    EXPECT_EQ(Doubtful(f, DoubtLimits{}), !c.codes.empty());
  }
}

// The limits move the cross-check; without a second reading made (nothing
// to hold the report against) it raises nothing.
TEST(CrossCheck, ItsLimitsAndAReadingNeverMade) {
  DoubtFeatures f = Clean();
  AddSecondReading(Read(9, 30.0), MeasurementResult::Measured(10, 12.0), &f);
  DoubtLimits loose;
  loose.count_diff = 2;
  loose.wear_diff = 20.0;
  EXPECT_TRUE(CodesFrom(f, loose).empty());
  loose.wear_diff = 17.0;
  EXPECT_EQ(CodesFrom(f, loose), std::vector<DoubtCode>{DoubtCode::kWearsDiffer});
  DoubtFeatures none = Clean();
  AddSecondReading(NoRead(second::NoReading::kFewBars), MeasurementResult::Measured(10, 12.0),
                   &none);
  DoubtLimits quiet;
  quiet.no_second = false;
  EXPECT_TRUE(CodesFrom(none, quiet).empty());
  EXPECT_TRUE(CodesFrom(Clean(), DoubtLimits{}).empty());
}

// A cause that does not mark a line on its own explains it: raised, shown,
// but the line is doubtful only when a marking cause is raised too.
TEST(Marks, ACauseThatExplainsDoesNotMarkALineAlone) {
  DoubtFeatures f = Clean();
  AddSecondReading(Read(7, 30.0), MeasurementResult::Measured(7, 30.0), &f);
  f.tilt_deg = 14.0;
  DoubtLimits limits;
  limits.marking &= ~Bit(DoubtCode::kTilted);
  std::vector<Doubt> doubts = DoubtsFrom(f, MeasurementResult::Measured(7, 30.0), limits);
  ASSERT_EQ(doubts.size(), 1u);
  EXPECT_EQ(doubts[0].code, DoubtCode::kTilted);
  EXPECT_FALSE(doubts[0].marks);
  EXPECT_FALSE(Doubtful(f, limits));
  limits.marking |= Bit(DoubtCode::kTilted);
  EXPECT_TRUE(Doubtful(f, limits));
  EXPECT_TRUE(DoubtsFrom(f, MeasurementResult::Measured(7, 30.0), limits)[0].marks);
}

// Whole measurements of small plain crossings, read back from their traces.
class DoubtsOfScene : public ::testing::Test {
 protected:
  static scene::PlainCrossing Crossing() {
    scene::PlainCrossing c;
    c.size = cv::Size(640, 400);
    c.stripes = 6;
    c.stripe_width = 30;
    c.origin = cv::Point(155, 150);
    c.stripe_height = 100;
    c.noise_sigma = 3.0;
    return c;
  }

  void SetUp() override {
    const cv::Mat full = scene::DrawPlainCrossing(Crossing());
    templates_.push_back({"t", "t.JPG", full(cv::Rect(130, 135, 380, 130)).clone(), {}, {}});
    tuning_ = ResolveTuning(RunConfig::FromValues(1.0, 2, 80, 0.5, 0.2, 0.7, 0.2));
    context_ = MakePipelineContext(tuning_, templates_, methods[kRunMethod].code, true);
  }

  std::vector<Doubt> Measure(const cv::Mat& image, MeasurementResult* result = nullptr) {
    PhotoTrace trace;
    const PhotoOutcome out = MeasurePhoto({"p", "p.JPG", image, {}, {}}, context_, &trace);
    if (result != nullptr) *result = out.result;
    return DoubtsOf(trace, out.result);
  }

  std::vector<NamedImage> templates_;
  Tuning tuning_;
  PipelineContext context_;
};

TEST_F(DoubtsOfScene, ACleanCrossingRaisesNothing) {
  MeasurementResult result;
  const std::vector<Doubt> doubts = Measure(scene::DrawPlainCrossing(Crossing()), &result);
  ASSERT_FALSE(result.has_error);
  EXPECT_EQ(result.cw_num, 7);
  for (const Doubt& d : doubts) ADD_FAILURE() << d.reason_en;
}

TEST_F(DoubtsOfScene, ATurnedCrossingIsTilted) {
  const cv::Mat level = scene::DrawPlainCrossing(Crossing());
  cv::Mat turned;
  cv::warpAffine(level, turned, cv::getRotationMatrix2D(cv::Point2f(320, 200), 16.0, 1.0),
                 level.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, Crossing().ground);
  const std::vector<Doubt> doubts = Measure(turned);
  ASSERT_TRUE(Has(doubts, DoubtCode::kTilted));
  for (const Doubt& d : doubts) {
    if (d.code == DoubtCode::kTilted) {
      EXPECT_NEAR(d.figure, 16.0, 3.0);  // the scan line follows the white pixels, not the bars
    }
  }
}

TEST_F(DoubtsOfScene, ACrossingPastTheLeftEdgeIsCut) {
  scene::PlainCrossing c = Crossing();
  c.origin.x = -15;  // the first stripe half out of the picture
  const std::vector<Doubt> doubts = Measure(scene::DrawPlainCrossing(c));
  EXPECT_TRUE(Has(doubts, DoubtCode::kCutLeft));
  EXPECT_FALSE(Has(doubts, DoubtCode::kCutRight));
}

// Paint barely lighter than the road: still measured, but doubted.
TEST_F(DoubtsOfScene, FaintPaintIsDoubted) {
  scene::PlainCrossing c = Crossing();
  c.paint = c.ground + cv::Scalar(45, 45, 45);
  MeasurementResult result;
  const std::vector<Doubt> doubts = Measure(scene::DrawPlainCrossing(c), &result);
  ASSERT_FALSE(result.has_error);
  EXPECT_TRUE(Has(doubts, DoubtCode::kFaintPaint));
  EXPECT_FALSE(Has(doubts, DoubtCode::kBridgedPaint));
}

// Stripes worn into a grid of small holes that the closing fills: the plain
// image holds little of the band's white.
TEST_F(DoubtsOfScene, StripesWornThroughAreDoubted) {
  const scene::PlainCrossing c = Crossing();
  cv::Mat image = scene::DrawPlainCrossing(c);
  for (int y = c.origin.y; y < c.origin.y + c.stripe_height; y += 5) {
    for (int x = c.origin.x; x < image.cols; x += 5)
      cv::rectangle(image, cv::Rect(x, y, 4, 4), c.ground, cv::FILLED);
  }
  MeasurementResult result;
  const std::vector<Doubt> doubts = Measure(image, &result);
  ASSERT_FALSE(result.has_error);
  EXPECT_TRUE(Has(doubts, DoubtCode::kBridgedPaint));
  EXPECT_FALSE(Has(doubts, DoubtCode::kFaintPaint));
}

TEST_F(DoubtsOfScene, AnEmptyRoadIsNotMeasured) {
  scene::PlainCrossing c = Crossing();
  c.stripes = 0;
  MeasurementResult result;
  const std::vector<Doubt> doubts = Measure(scene::DrawPlainCrossing(c), &result);
  ASSERT_TRUE(result.has_error);
  EXPECT_TRUE(Has(doubts, DoubtCode::kNotMeasured));
}

}  // namespace
}  // namespace cw::doubt
