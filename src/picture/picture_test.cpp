#include "picture/picture.h"

#include "report/report.h"
#include "scene_gen/scene.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <set>

namespace cw {
namespace {

// A 40 x 20 photograph: a level scan line at row 10, three runs of which
// the middle one is too short to count, and a trimming box of 10 x 4.
struct TinyScene {
  cv::Mat photo = cv::Mat(20, 40, CV_8UC3, cv::Scalar(60, 60, 60));
  PhotoTrace trace;

  TinyScene() {
    trace.located = true;
    trace.locate.template_index = 0;
    trace.locate.score = 0.75;
    trace.locate.matched = cv::Rect(12, 6, 16, 8);
    trace.locate.widened = cv::Rect(2, 5, 36, 10);
    trace.closed = cv::Mat::zeros(20, 40, CV_8U);
    trace.closed(cv::Rect(5, 6, 6, 8)).setTo(255);
    trace.closed(cv::Rect(18, 6, 2, 8)).setTo(255);
    trace.closed(cv::Rect(28, 6, 6, 8)).setTo(255);
    trace.plain = trace.closed.clone();
    trace.has_line = true;
    trace.line = ScanLine{{0, 10}, {39, 10}};

    // The stripe scan and the band as their stages give them on the closed
    // image: runs of 6, 2 and 6 pixels, width 6, T = 3, ends (5, 10) and
    // (34, 10), count 4, band rows 5 to 14.
    MeasureTrace& m = trace.measure;
    m.ended_at = MeasureStage::kAlignment;
    m.runs = ScanRuns(trace.closed, trace.line.vec1, trace.line.vec2);
    m.count = CountStripes(m.runs, trace.line.vec1, trace.line.vec2, StripeParams{0.2, 0.7, 0.5});
    m.band = BandExtentOf(trace.closed, trace.line.vec1, trace.line.vec2,
                          m.count.summary.y_coordinate, 0.5);
    // The turned image with a trimming box of its own, so that the panel
    // shows where the box lies.
    m.alignment.theta = 0;
    m.alignment.dst = trace.plain;
    m.alignment.left_rt = m.count.summary.left;
    m.alignment.right_rt = m.count.summary.right;
    m.alignment.box = PixelBox{3, 4, 13, 8};
    m.alignment.white_count = 24;
    m.alignment.white_area_gt = 6.0 * 9 * 3;
  }
};

cv::Vec3b At(const cv::Mat& picture, int x, int y) { return picture.at<cv::Vec3b>(y, x); }

bool Greenish(cv::Vec3b c) { return c[1] > 150 && c[0] < 110 && c[2] < 110; }
bool Reddish(cv::Vec3b c) { return c[2] > 150 && c[0] < 110 && c[1] < 110; }
bool Yellowish(cv::Vec3b c) { return c[1] > 150 && c[2] > 150 && c[0] < 110; }

TEST(InspectPicture, PanelsShowTheTraceWhereItLies) {
  const TinyScene scene;
  InspectSubject subject{"tiny", scene.photo, nullptr};
  const MeasurementResult result = MeasurementResult::Measured(4, 100.0 * (1 - 24 / 162.0));
  const cv::Mat picture = DrawInspection(subject, result, scene.trace, 400);

  // 40 pixels wide: enlarged ten times; cells side by side with a gap.
  constexpr int kScale = 10, kTitle = 22, kGap = 6, kCell = 400;
  ASSERT_EQ(picture.cols, 2 * kCell + kGap);
  ASSERT_GE(picture.rows, 2 * (kTitle + 200) + kGap);

  // Photograph: the matched box's top edge (row 6) is yellow.
  EXPECT_TRUE(Yellowish(At(picture, 20 * kScale, kTitle + 6 * kScale)));
  // Closed binary: on row 10 the counted first run is green, the short middle
  // one red, the gap between them neither.
  const int x0 = kCell + kGap;
  const int row = kTitle + 10 * kScale + kScale / 2;
  EXPECT_TRUE(Greenish(At(picture, x0 + 8 * kScale, row)));
  EXPECT_TRUE(Reddish(At(picture, x0 + 19 * kScale, row)));
  const cv::Vec3b gap = At(picture, x0 + 14 * kScale, row);
  EXPECT_FALSE(Greenish(gap) || Reddish(gap));
  // Turned binary: white inside the trimming box (columns 3..12, rows 4..7)
  // is green; white outside it is only grey.
  const int y0 = kTitle + 200 + kGap + kTitle;
  EXPECT_TRUE(Greenish(At(picture, 7 * kScale + 5, y0 + 6 * kScale + 5)));
  const cv::Vec3b outside = At(picture, 7 * kScale + 5, y0 + 12 * kScale + 5);
  EXPECT_EQ(outside[0], outside[1]);
  EXPECT_GT(outside[0], 100);
}

// The white counted in the trimming box is the paint the rate stands for:
// green for a measured rate, but the survey page's grey for doubtful rows
// when the rate was clamped to 0 % (more white than the ideal), which says
// nothing of the paint.
TEST(InspectPicture, AClampedZeroIsDrawnDoubtfulNotGreen) {
  const TinyScene scene;
  InspectSubject subject{"tiny", scene.photo, nullptr};
  struct Case {
    MeasurementResult result;
    bool green;
  };
  const Case cases[] = {
      {MeasurementResult::Measured(4, 100.0 * (1 - 24 / 162.0)), true},
      {MeasurementResult::Measured(4, 0.0), true},  // a computed 0.0 is intact paint
      {MeasurementResult::ClampedZero(4), false},
  };
  for (const Case& c : cases) {
    const cv::Mat picture = DrawInspection(subject, c.result, scene.trace, 400);
    // White inside the trimming box of the turned panel (below the first
    // row of cells).
    const cv::Vec3b white = At(picture, 7 * 10 + 5, 22 + 200 + 6 + 22 + 6 * 10 + 5);
    EXPECT_EQ(Greenish(white), c.green) << white;
    if (!c.green) {
      EXPECT_EQ(white, cv::Vec3b(187, 187, 187));  // the page's #bbb
    }
  }
}

// Each doubt is one entry at the caption's end, in the badge colour of the
// survey page: ink of that colour appears below the caption's lines, which
// it makes longer, and none without doubts.
TEST(InspectPicture, DoubtsAreDrawnAsLinesOfTheCaption) {
  const TinyScene scene;
  const InspectSubject subject{"tiny", scene.photo, nullptr};
  const MeasurementResult result = MeasurementResult::ClampedZero(4);
  // Ink of the badge colour in the caption cell (right of the gap, below
  // the first row of cells, whose closed panel has orange band lines).
  const auto doubt_ink = [](const cv::Mat& picture, int from_row) {
    int ink = 0;
    for (int y = std::max(from_row, 22 + 200 + 6); y < picture.rows; ++y) {
      for (int x = 406; x < picture.cols; ++x) {
        const cv::Vec3b c = At(picture, x, y);
        ink += c[2] > 120 && c[2] - c[1] > 40 && c[1] > c[0] + 20;
      }
    }
    return ink;
  };
  const cv::Mat plain = DrawInspection(subject, result, scene.trace, 400);
  EXPECT_EQ(doubt_ink(plain, 0), 0);

  survey::Doubt tilt;
  tilt.code = "tilt";
  tilt.reason_ja = "縞の列が 12° 傾いています";
  tilt.hint_ja = "カメラを水平に構えてください";
  survey::Doubt differ;
  differ.code = "counts_differ";
  differ.reason_ja = "2 つ目の読み取りでは8本、報告では10本です";
  const std::vector<survey::Doubt> doubts = {differ, tilt};
  const cv::Mat doubted = DrawInspection(subject, result, scene.trace, 400, doubts);
  ASSERT_EQ(doubted.cols, plain.cols);
  // The caption grows by the doubts' lines, and their ink lies there.
  ASSERT_GT(doubted.rows, plain.rows);
  EXPECT_GT(doubt_ink(doubted, plain.rows), 2 * 20);
  EXPECT_EQ(doubt_ink(doubted, 0), doubt_ink(doubted, plain.rows - 30));
  // What the caption says above them is unchanged.
  EXPECT_EQ(cv::norm(doubted(cv::Rect(0, 0, plain.cols, plain.rows - 30)),
                     plain(cv::Rect(0, 0, plain.cols, plain.rows - 30)), cv::NORM_L1),
            0);

  // One entry per doubt: its Japanese reason, then its hint when it has one.
  const std::vector<std::string> lines = DoubtLines(doubts);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "疑い: " + doubts[0].reason_ja);
  EXPECT_EQ(lines[1], "疑い: 縞の列が 12° 傾いています — 撮り直し: カメラを水平に構えてください");
}

TEST(InspectPicture, LargePhotographsAreScaledDownAndMissingStagesAreDrawnEmpty) {
  const cv::Mat photo(900, 2400, CV_8UC3, cv::Scalar(60, 60, 60));
  InspectSubject subject{"big", photo, nullptr};
  PhotoTrace trace;  // nothing reached: an empty cut-out, say
  trace.located = true;
  trace.locate.widened = cv::Rect(10, 10, 0, 0);
  const cv::Mat picture =
      DrawInspection(subject, MeasurementResult::Error(MeasureError::kEmptyCutout), trace, 800);
  EXPECT_EQ(picture.cols, 2 * 800 + 6);
  EXPECT_EQ(picture.rows, 2 * (22 + 300) + 6);

  // An unreadable photograph still gets its picture.
  const cv::Mat unreadable =
      DrawInspection(InspectSubject{"gone", cv::Mat(), nullptr},
                     MeasurementResult::Error(MeasureError::kUnreadable), PhotoTrace{}, 800);
  EXPECT_FALSE(unreadable.empty());
}

// The picture is sized from both sides of the photograph: a narrow one is
// enlarged only as far as the panel's height allows, a very tall one is
// scaled down by its height, so every picture stays small and well inside
// the JPEG encoder's 65500 pixels, and the memory model's figure for it is
// never below what it holds. Sizes whose pictures are pinned elsewhere keep
// them.
TEST(InspectPicture, EveryShapeGivesABoundedPictureTheModelCovers) {
  struct Case {
    cv::Size photo;
    int panel_width;
    cv::Size picture;  // 0: only bounded
  };
  const Case cases[] = {
      {{2400, 900}, 800, {2 * 800 + 6, 2 * (22 + 300) + 6}},  // scaled by its width
      {{40, 20}, 400, {2 * 400 + 6, 0}},                      // enlarged ten times
      {{300, 600}, 800, {2 * 600 + 6, 2 * (22 + 1200) + 6}},  // twice, as tall as allowed
      {{16, 3000}, 800, {2 * 400 + 6, 2 * (22 + 1600) + 6}},  // no enlarging, scaled down
      {{8, 100000}, 800, {2 * 400 + 6, 2 * (22 + 1600) + 6}},
      {{1300, 56000}, 800, {2 * 400 + 6, 2 * (22 + 1600) + 6}},
      {{100000, 8}, 800, {2 * 800 + 6, 0}},
      {{3024, 4032}, 4000, {2 * 3024 + 6, 2 * (22 + 4032) + 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.photo.width) + "x" + std::to_string(c.photo.height));
    const cv::Mat photo(c.photo, CV_8UC3, cv::Scalar(60, 60, 60));
    PhotoTrace trace;
    trace.closed = cv::Mat::zeros(c.photo, CV_8U);
    const cv::Mat picture =
        DrawInspection(InspectSubject{"odd", photo, nullptr},
                       MeasurementResult::Error(MeasureError::kFewRuns), trace, c.panel_width);
    if (c.picture.width > 0) {
      EXPECT_EQ(picture.cols, c.picture.width);
    }
    if (c.picture.height > 0) {
      EXPECT_EQ(picture.rows, c.picture.height);
    }
    EXPECT_LE(picture.cols, 2 * c.panel_width + 6);
    EXPECT_LE(picture.rows, 2 * (2 * c.panel_width + 22) + 6 + 1024);
    EXPECT_GE(PictureBytes(c.photo, c.panel_width), 3 * picture.total() * picture.elemSize());
  }
}

// The caption draws a Japanese name in the picture's font: the name's line
// has ink, and differs from the same line with "?" in place of each
// character (what a font without Japanese showed).
TEST(InspectPicture, JapaneseNamesAreDrawnInTheCaption) {
  const TinyScene scene;
  const MeasurementResult result = MeasurementResult::Measured(4, 85.19);
  const auto name_line = [&](const std::string& name) {
    const cv::Mat picture =
        DrawInspection(InspectSubject{name, scene.photo, nullptr}, result, scene.trace, 400);
    // The caption is the bottom right cell, below the 22 + 200 rows of the
    // photograph's panel and the gap; its first line is the name.
    return cv::Mat(picture(cv::Rect(406 + 8, 228, 400 - 8, 26)).clone());
  };
  const cv::Mat japanese =
      name_line("\xE6\xA8\xAA\xE6\x96\xAD\xE6\xAD\xA9\xE9\x81\x93");  // 横断歩道
  const cv::Mat marks = name_line("????");
  cv::Mat ink;
  cv::inRange(japanese, cv::Scalar(49, 49, 49), cv::Scalar(255, 255, 255), ink);
  EXPECT_GT(cv::countNonZero(ink), 4 * 20);
  EXPECT_GT(cv::norm(japanese, marks, cv::NORM_L1), 0);
}

TEST(InspectCaption, CountAndRateAreTheReportsFields) {
  const TinyScene scene;
  InspectSubject subject{"tiny", scene.photo, nullptr};
  struct Case {
    MeasurementResult result;
    std::string figures;
  };
  const Case cases[] = {
      {MeasurementResult::Measured(7, 12.3456), "count:   7   wear rate:  12.35%"},
      {MeasurementResult::Measured(1234, 2.675), "count: 1234   wear rate:   2.68%"},
      {MeasurementResult::Measured(4, 0.0), "count:   4   wear rate:    0.0%"},
      {MeasurementResult::ClampedZero(4), "count:   4   wear rate:      0%"},
      {MeasurementResult::Error(MeasureError::kNoEnds),
       "count: ERROR   wear rate: ERROR    error:2"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = CaptionLines(subject, c.result, scene.trace);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "tiny");
    EXPECT_EQ(lines[1], c.figures);
  }
  const std::vector<std::string> lines =
      CaptionLines(subject, MeasurementResult::Measured(4, 85.19), scene.trace);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "white 24 of ideal 162.00 = 6.00 x 9 x 3"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "runs: 3, 2 longer than T = 3.00"), lines.end());

  // The name as the report writes it: a control character becomes "?",
  // Japanese stays (the picture's font has it).
  subject.name = "a\tb\xE6\xA8\xAA";
  EXPECT_EQ(CaptionLines(subject, cases[0].result, scene.trace)[0], "a?b\xE6\xA8\xAA");
}

TEST(InspectLine, IsTheReportLineThenTheWhiteCountOrTheCodeThenThePath) {
  const TinyScene scene;
  const MeasurementResult ok = MeasurementResult::Measured(4, 85.185);
  std::string report = FormatReportLine("p\n1", ok);
  report.pop_back();
  EXPECT_EQ(InspectLine("p\n1", ok, scene.trace, "../output/inspect/p?1.jpg"),
            report + "  white 24 / ideal 162.00  ../output/inspect/p?1.jpg");

  const MeasurementResult error = MeasurementResult::Error(MeasureError::kFewRuns);
  PhotoTrace stopped;
  stopped.measure.ended_at = MeasureStage::kStripeScan;
  report = FormatReportLine("p2", error);
  report.pop_back();
  EXPECT_EQ(InspectLine("p2", error, stopped, "x.jpg"), report + "  error:1  x.jpg");
}

// Asking for the trace changes nothing in the result, and the trace tells
// the same result and the stage that gave it.
TEST(InspectTrace, MeasuringWithATraceGivesTheSameResult) {
  const RunConfig config = RunConfig::FromValues(1.0, 1, 80, 0.2, 0.5, 0.7, 0.5);
  auto crossing = [](cv::Size size, int stripes, int width, cv::Point origin, int height) {
    scene::PlainCrossing c;
    c.size = size;
    c.stripes = stripes;
    c.stripe_width = width;
    c.origin = origin;
    c.stripe_height = height;
    return scene::DrawPlainCrossing(c);
  };
  std::vector<NamedImage> templates(1);
  templates[0].image = crossing({150, 60}, 4, 12, {20, 10}, 40);
  const Tuning tuning = ResolveTuning(config);
  const PipelineContext context =
      MakePipelineContext(tuning, templates, methods[kRunMethod].code, true);

  const cv::Mat scenes[] = {crossing({320, 200}, 5, 14, {40, 70}, 50),
                            crossing({320, 200}, 1, 40, {100, 70}, 50),  // error:1
                            cv::Mat(200, 320, CV_8UC3, cv::Scalar(90, 90, 90))};
  for (const cv::Mat& scene : scenes) {
    NamedImage photo;
    photo.name = "p";
    photo.path = "p.JPG";
    photo.image = scene;
    const PhotoOutcome plain = MeasurePhoto(photo, context);
    PhotoTrace trace;
    const PhotoOutcome traced = MeasurePhoto(photo, context, &trace);
    EXPECT_EQ(traced.result, plain.result);
    EXPECT_TRUE(trace.located);
    if (trace.measure.ended_at != MeasureStage::kNone) {
      EXPECT_EQ(trace.measure.result, plain.result);
    }
  }
}

}  // namespace
}  // namespace cw

namespace cw {
namespace {

// The second reading is drawn on the photograph in pink (its row and its
// stripes, taken from the rectified plane back into the photograph) and
// gives one caption line; a reading that found nothing draws nothing and
// says why.
TEST(InspectPicture, TheSecondReadingIsDrawnInItsOwnColour) {
  const TinyScene scene;
  second::SecondReading reading;
  reading.reason = second::NoReading::kNone;
  reading.quad = {{4, 3}, {36, 3}, {36, 17}, {4, 17}};
  reading.rectified_size = cv::Size(32, 14);
  reading.stripes = {{cv::Rect2d(2, 0, 6, 14)}, {cv::Rect2d(14, 0, 6, 14)}};
  reading.count = 3;
  reading.wear_rate = 12.345;
  const auto pink = [](const cv::Mat& picture) {
    int ink = 0;
    // The photograph's panel: the first cell, below its title.
    for (int y = 22; y < 22 + 200; ++y) {
      for (int x = 0; x < 400; ++x) {
        const cv::Vec3b c = At(picture, x, y);
        ink += c[2] > 200 && c[0] > 130 && c[1] < 150 && c[0] > c[1] + 40;
      }
    }
    return ink;
  };
  InspectSubject subject{"tiny", scene.photo, nullptr};
  const MeasurementResult result = MeasurementResult::Measured(4, 20.0);
  const cv::Mat without = DrawInspection(subject, result, scene.trace, 400);
  subject.second = &reading;
  const cv::Mat with = DrawInspection(subject, result, scene.trace, 400);
  EXPECT_EQ(pink(without), 0);
  // The row's outline and two stripes' outlines: far more than one line.
  EXPECT_GT(pink(with), 2 * 320);
  EXPECT_EQ(SecondReadingLine(reading),
            "second reading (pink, a check, no templates): count 3, wear 12.35%");
  // A further piece of the row is drawn too, through its own quadrilateral.
  second::RowPiece piece;
  piece.quad = {{24, 8}, {38, 8}, {38, 19}, {24, 19}};
  piece.rectified_size = cv::Size(14, 11);
  piece.stripes = {{cv::Rect2d(3, 0, 4, 11)}};
  reading.pieces.push_back(piece);
  EXPECT_GT(pink(DrawInspection(subject, result, scene.trace, 400)), pink(with) + 100);
  reading.pieces.clear();

  second::SecondReading none;
  none.reason = second::NoReading::kFewBars;
  subject.second = &none;
  EXPECT_EQ(pink(DrawInspection(subject, result, scene.trace, 400)), 0);
  EXPECT_EQ(SecondReadingLine(none), std::string("second reading (a check, no templates): none, ") +
                                         second::ReasonEn(second::NoReading::kFewBars));
}

}  // namespace
}  // namespace cw
