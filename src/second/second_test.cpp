// The second reading, step by step, on small drawn fixtures: a row seen in
// perspective (the vanishing point, the homography), a profile of known
// period and phase, worn end stripes, a kerb and a stop line beside the row,
// speckle wear of known share, and each reason for no reading. The steps
// that can be switched off are shown to matter: with each off, its fixture
// is read wrong.
#include "second/second.h"
#include "second/steps.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace cw::second {
namespace {

// A top-down road: asphalt with a little noise, a row of `n` upright stripes
// `w` wide, gaps as wide, `len` long, the first at (x0, y0).
struct RowSpec {
  cv::Size size{1200, 800};
  int n = 6;
  int w = 60;
  int gap = -1;  // -1: as wide as a stripe
  int len = 320;
  cv::Point origin{200, 240};
  double asphalt = 80.0;
  double paint = 225.0;
  double noise = 6.0;
};

cv::Mat DrawRow(const RowSpec& r, std::vector<cv::Rect>* stripes = nullptr) {
  cv::Mat img(r.size, CV_8UC3, cv::Scalar::all(r.asphalt));
  cv::Mat noise(r.size, CV_8UC3);
  cv::RNG rng(7);
  rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(r.noise));
  const int gap = r.gap < 0 ? r.w : r.gap;
  for (int i = 0; i < r.n; ++i) {
    const cv::Rect s(r.origin.x + i * (r.w + gap), r.origin.y, r.w, r.len);
    cv::rectangle(img, s, cv::Scalar::all(r.paint), cv::FILLED);
    if (stripes) stripes->push_back(s);
  }
  img += noise;
  return img;
}

// The ground seen by a low camera: the far (top) side narrowed towards a
// vanishing point above the picture, the near side wide.
cv::Mat Perspective(const cv::Mat& top_down, cv::Mat* h_out = nullptr) {
  const float w = static_cast<float>(top_down.cols), h = static_cast<float>(top_down.rows);
  const std::vector<cv::Point2f> from = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  const std::vector<cv::Point2f> to = {
      {0.3f * w, 0.3f * h}, {0.7f * w, 0.3f * h}, {1.05f * w, 0.85f * h}, {-0.05f * w, 0.85f * h}};
  const cv::Mat m = cv::getPerspectiveTransform(from, to);
  if (h_out) *h_out = m;
  cv::Mat out;
  cv::warpPerspective(top_down, out, m, top_down.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  return out;
}

RowSpec MakeRow(cv::Size size, int n, int w, int len, cv::Point origin) {
  RowSpec r;
  r.size = size;
  r.n = n;
  r.w = w;
  r.len = len;
  r.origin = origin;
  return r;
}

// Holes of two by two pixels, of the asphalt's grey, over `share` of a
// stripe's rectangle on average.
void WearAway(cv::Mat* img, const cv::Rect& stripe, double share, double asphalt, cv::RNG* rng) {
  for (int y = stripe.y; y + 2 <= stripe.br().y; y += 2)
    for (int x = stripe.x; x + 2 <= stripe.br().x; x += 2)
      if (rng->uniform(0.0, 1.0) < share)
        (*img)(cv::Rect(x, y, 2, 2)).setTo(cv::Scalar::all(asphalt));
}

// A long row of nine stripes that, seen low and close, fan out strongly.
RowSpec FannedRow() { return MakeRow({1600, 1000}, 9, 70, 500, {170, 250}); }

// ---- Steps -------------------------------------------------------------------

TEST(SecondPaint, RoadLevelIgnoresStripesAndMaskSkipsColour) {
  RowSpec r;
  r.noise = 0.0;
  cv::Mat img = DrawRow(r);
  // A yellow bar as bright as paint: not paint.
  cv::rectangle(img, cv::Rect(100, 650, 900, 40), cv::Scalar(20, 200, 230), cv::FILLED);
  const PaintImage p = MakePaintImage(img, 80);
  // Inside a stripe the road level is still the asphalt's.
  EXPECT_NEAR(p.road.at<float>(400, 230), 80.0, 6.0);
  EXPECT_EQ(p.paint.at<std::uint8_t>(400, 230), 255);  // a stripe
  EXPECT_EQ(p.paint.at<std::uint8_t>(400, 290), 0);    // a gap
  EXPECT_EQ(p.paint.at<std::uint8_t>(670, 500), 0);    // the yellow bar
}

// At dusk (or under a street lamp, or with a camera's warm white balance)
// asphalt and paint alike come out half again as red as blue, more colour
// than paint may carry; the light's colour, read from the road, is taken
// out first. A yellow line stays no paint.
TEST(SecondPaint, PaintInAWarmLightIsStillPaint) {
  RowSpec r;
  cv::Mat img = DrawRow(r);
  cv::rectangle(img, cv::Rect(100, 650, 900, 40), cv::Scalar(20, 200, 230), cv::FILLED);
  cv::multiply(img, cv::Scalar(0.62, 0.8, 1.0), img);
  const PaintImage p = MakePaintImage(img, 80);
  EXPECT_EQ(p.paint.at<std::uint8_t>(400, 230), 255);  // a stripe
  EXPECT_EQ(p.paint.at<std::uint8_t>(400, 290), 0);    // a gap
  EXPECT_EQ(p.paint.at<std::uint8_t>(670, 500), 0);    // the yellow bar
  const SecondReading s = ReadSecond(img);
  ASSERT_TRUE(s.ok()) << ReasonName(s.reason);
  EXPECT_EQ(s.count, r.n + 1);
}

// A street view: a light wall with dark windows above, the road below with
// stripes in a shadow, only 1.56 times as bright as the asphalt. The wall's
// ratios must not lift the threshold past the stripes.
TEST(SecondPaint, SkyAndWallsDoNotLiftTheThresholdPastShadedPaint) {
  RowSpec r;
  r.origin = {200, 420};
  r.len = 280;
  r.paint = 125.0;
  r.noise = 4.0;
  cv::Mat img = DrawRow(r);
  cv::rectangle(img, cv::Rect(0, 0, img.cols, 320), cv::Scalar::all(210), cv::FILLED);
  for (int y = 10; y + 40 < 320; y += 60)
    for (int x = 10; x + 40 < img.cols; x += 60)
      cv::rectangle(img, cv::Rect(x, y, 40, 40), cv::Scalar::all(40), cv::FILLED);
  const PaintImage p = MakePaintImage(img, 80);
  EXPECT_LT(p.threshold, 1.5);
  EXPECT_EQ(p.paint.at<std::uint8_t>(560, 230), 255);  // a stripe in the shadow
  EXPECT_EQ(p.paint.at<std::uint8_t>(560, 290), 0);    // a gap
}

TEST(SecondBars, MomentsGiveAxisLengthAndWidth) {
  cv::Mat mask = cv::Mat::zeros(400, 400, CV_8U);
  const cv::RotatedRect bar({200, 200}, {40, 200}, 20);  // 40 wide, 200 long
  cv::Point2f c[4];
  bar.points(c);
  std::vector<cv::Point> poly(c, c + 4);
  cv::fillConvexPoly(mask, poly, 255);
  const std::vector<Bar> bars = FindBars(mask, 50);
  ASSERT_FALSE(bars.empty());
  const Bar& b = bars.front();  // the moments' reading comes first
  EXPECT_NEAR(b.length, 200, 6);
  EXPECT_NEAR(b.width, 40, 3);
  // The long side leans 20 degrees from upright.
  EXPECT_NEAR(std::abs(std::atan2(b.axis.x, b.axis.y)) * 180 / CV_PI, 20, 1.5);
}

TEST(SecondRow, VanishingPointOfARowInPerspective) {
  // Bars along lines through (600, -400).
  const cv::Point2d v(600, -400);
  std::vector<Bar> bars;
  for (int i = 0; i < 7; ++i) {
    Bar b;
    b.centre = {150.0 + 150.0 * i, 500.0};
    cv::Point2d a = b.centre - v;
    a /= std::hypot(a.x, a.y);
    b.axis = a;
    b.length = 200;
    b.width = 50;
    b.area = 10000;
    b.id = i;
    bars.push_back(b);
  }
  const cv::Point3d h = VanishingPoint(bars);
  EXPECT_NEAR(h.x / h.z, v.x, 2.0);
  EXPECT_NEAR(h.y / h.z, v.y, 2.0);
}

TEST(SecondGround, VanishingPointAndAnUprightViewOfTheGround) {
  const RowSpec r = FannedRow();
  cv::Mat h;
  const cv::Mat img = Perspective(DrawRow(r), &h);
  cv::Mat gray;
  cv::cvtColor(img, gray, cv::COLOR_BGR2GRAY);
  // The stripes run along the top-down picture's columns: they meet where
  // the camera sees the columns' point at infinity.
  const cv::Matx33d m(h);
  const cv::Point2d truth(m(0, 1) / m(2, 1), m(1, 1) / m(2, 1));
  cv::Point2d v;
  double strength = 0.0;
  ASSERT_TRUE(RoadVanishing(gray, &v, &strength));
  EXPECT_LT(std::hypot(v.x - truth.x, v.y - truth.y), 0.02 * img.cols) << v << " " << truth;
  EXPECT_GT(strength, 0.3);
  // In the ground view each stripe stands upright, and all are about as
  // wide as each other, the near ones and the far.
  Ground g;
  ASSERT_TRUE(GroundView(img, v, 0.0, 0.6e6, &g));
  const cv::Matx33d to_view = g.to_image.inv();
  auto view_of = [&](double x, double y) {
    std::vector<cv::Point2d> p = {{x, y}}, q, u;
    cv::perspectiveTransform(p, q, h);
    cv::perspectiveTransform(q, u, cv::Mat(to_view));
    return u[0];
  };
  std::vector<double> widths;
  for (int i = 0; i < r.n; ++i) {
    const double x0 = r.origin.x + 2.0 * i * r.w;
    const cv::Point2d top = view_of(x0 + r.w / 2.0, r.origin.y);
    const cv::Point2d bottom = view_of(x0 + r.w / 2.0, r.origin.y + r.len);
    EXPECT_NEAR(top.x, bottom.x, 1.5) << i;
    widths.push_back(view_of(x0 + r.w, r.origin.y + r.len / 2.0).x -
                     view_of(x0, r.origin.y + r.len / 2.0).x);
  }
  EXPECT_NEAR(*std::min_element(widths.begin(), widths.end()),
              *std::max_element(widths.begin(), widths.end()), 0.08 * widths[0]);
  // Seen from straight above the lines along the road hardly meet.
  cv::Mat above;
  cv::cvtColor(DrawRow(r), above, cv::COLOR_BGR2GRAY);
  EXPECT_FALSE(RoadVanishing(above, &v, &strength)) << v;
}

// The picture turned by `roll_deg` about `v` as a camera turned about its
// axis turns it (the world's upright lines then lean with their tops to the
// left for a positive roll).
cv::Matx33d Turn(cv::Point2d v, double roll_deg) {
  const double t = -roll_deg * CV_PI / 180.0, c = std::cos(t), s = std::sin(t);
  return {c, -s, v.x - c * v.x + s * v.y, s, c, v.y - s * v.x - c * v.y, 0, 0, 1};
}

TEST(SecondGround, RollFromTheLinesThatStandUprightInTheWorld) {
  // Building edges above the horizon that meet far below the picture's
  // centre, and lane lines below it that meet at the road's vanishing
  // point (which must not count), turned by each roll.
  for (const double roll : {-4.0, 0.0, 2.5}) {
    cv::Mat level(1000, 1600, CV_8U, cv::Scalar(90));
    level(cv::Rect(0, 0, 1600, 400)).setTo(150);
    const cv::Point2d centre(800, 500), meet(800, 500 + 9000), v(800, 400);
    for (int k = 0; k < 12; ++k) {
      const cv::Point2d top(90 + 130.0 * k, 40);
      cv::Point2d d = meet - top;
      d /= std::hypot(d.x, d.y);
      cv::line(level, top, top + d * (300 + 20 * (k % 3)), cv::Scalar(40), 4);
    }
    for (const double x : {-600.0, 200.0, 1400.0, 2200.0})
      cv::line(level, v + (cv::Point2d(x, 1000.0) - v) * 0.1, cv::Point2d(x, 1000.0),
               cv::Scalar(220), 6);
    cv::Mat gray;
    cv::warpPerspective(level, gray, cv::Mat(Turn(centre, roll)), level.size(), cv::INTER_LINEAR,
                        cv::BORDER_REPLICATE);
    const cv::Matx33d m = Turn(centre, roll);
    const double w = m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2);
    const cv::Point2d turned_v((m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2)) / w,
                               (m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2)) / w);
    EXPECT_NEAR(PictureRoll(gray, turned_v), roll, 0.3) << roll;
  }
  // No upright lines: no roll.
  EXPECT_EQ(PictureRoll(cv::Mat(400, 600, CV_8U, cv::Scalar(90)), {300, 100}), 0.0);
}

TEST(SecondGround, TheViewOfATurnedPictureTurnsBack) {
  // A picture turned by 4 degrees about the vanishing point: once the view
  // turns it back, the stripes are as wide as each other across the row, as
  // in a view of the ground from above; left turned, they are not (lines
  // through the vanishing point stand upright either way).
  const RowSpec r = FannedRow();
  cv::Mat h;
  const cv::Mat flat = Perspective(DrawRow(r), &h);
  const cv::Matx33d m(h);
  const cv::Point2d v(m(0, 1) / m(2, 1), m(1, 1) / m(2, 1));
  const double roll = 4.0;
  const cv::Matx33d turn = Turn(v, roll);
  cv::Mat img;
  cv::warpPerspective(flat, img, cv::Mat(turn), flat.size(), cv::INTER_LINEAR,
                      cv::BORDER_REPLICATE);
  const cv::Matx33d to_picture = turn * m;
  // The widest stripe over the narrowest, less one.
  auto spread = [&](double roll_deg) {
    Ground g;
    EXPECT_TRUE(GroundView(img, v, roll_deg, 0.6e6, &g));
    const cv::Matx33d to_view = g.to_image.inv() * to_picture;
    auto view_x = [&](double x, double y) {
      const double z = to_view(2, 0) * x + to_view(2, 1) * y + to_view(2, 2);
      return (to_view(0, 0) * x + to_view(0, 1) * y + to_view(0, 2)) / z;
    };
    std::vector<double> widths;
    const double y = r.origin.y + r.len / 2.0;
    for (int i = 0; i < r.n; ++i) {
      const double x0 = r.origin.x + 2.0 * i * r.w;
      widths.push_back(std::abs(view_x(x0 + r.w, y) - view_x(x0, y)));
    }
    return *std::max_element(widths.begin(), widths.end()) /
               *std::min_element(widths.begin(), widths.end()) -
           1.0;
  };
  EXPECT_LT(spread(roll), 0.05);
  EXPECT_GT(spread(0.0), 0.15);
}

TEST(SecondGround, ScanRowsLeaveOutALaneLineAndFindWornStripes) {
  // A ground view as the search sees it: six stripes, the fourth worn to a
  // third of its paint, and a lane line one period beyond the last that
  // runs the whole length of the view.
  const RowSpec r = MakeRow({600, 900}, 6, 30, 260, {120, 420});
  std::vector<cv::Rect> rects;
  cv::Mat img = DrawRow(r, &rects);
  cv::RNG rng(3);
  WearAway(&img, rects[3], 0.67, r.asphalt, &rng);
  const int lane = rects.back().x + 2 * r.w;
  cv::rectangle(img, cv::Rect(lane, 0, r.w, r.size.height), cv::Scalar::all(r.paint), cv::FILLED);
  Ground g;
  g.to_image = cv::Matx33d::eye();
  g.size = img.size();
  g.bgr = img;
  g.valid = cv::Mat(img.size(), CV_8U, cv::Scalar(255));
  const std::vector<Row> rows = GroundRows(GroundPaint(g));
  ASSERT_FALSE(rows.empty());
  const Row& row = rows.front();
  EXPECT_EQ(row.bars.size(), static_cast<std::size_t>(r.n));
  EXPECT_LT(row.quad[1].x, lane + 1.0);
  EXPECT_NEAR(row.quad[0].x, r.origin.x, r.w / 2.0);
  EXPECT_NEAR(row.quad[0].y, r.origin.y, 0.1 * r.len);
  EXPECT_NEAR(row.quad[3].y, r.origin.y + r.len, 0.1 * r.len);
}

TEST(SecondRectify, HomographyMapsTheRectangleOntoTheQuad) {
  const std::vector<cv::Point2d> quad = {{300, 200}, {800, 220}, {1000, 600}, {100, 560}};
  const cv::Mat h = QuadHomography(quad, cv::Size(500, 200));
  std::vector<cv::Point2d> corners = {{0, 0}, {500, 0}, {500, 200}, {0, 200}}, got;
  cv::perspectiveTransform(corners, got, h);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(cv::norm(got[i] - quad[i]), 0.0, 1e-6);
}

TEST(SecondProfile, WaveFitFindsPeriodPhaseAndDuty) {
  // Stripes 15 wide every 37.5, the first centred at 20.5, with noise.
  std::vector<double> profile(600, 0.0);
  cv::RNG rng(3);
  for (int x = 0; x < 600; ++x) {
    const double u = std::fmod(x + 0.5 - 20.5 + 37.5 * 10 + 7.5, 37.5);
    profile[static_cast<std::size_t>(x)] = (u < 15.0 ? 0.8 : 0.05) + rng.gaussian(0.05);
  }
  const WaveFit f = FitWave(profile, 0, 600, 30, 45);
  EXPECT_NEAR(f.period, 37.5, 0.2);
  EXPECT_NEAR(f.duty * f.period, 15.0, 1.0);
  const double off = std::remainder(f.phase - 20.5, f.period);
  EXPECT_NEAR(off, 0.0, 1.0);
  EXPECT_GT(f.score, 0.9);
}

// A flat profile (no wave fits better than none) and an endless period give
// no fit, and return: they used to keep the search going for ever.
TEST(SecondProfile, NoFitOnAFlatProfileOrAnEndlessPeriod) {
  const std::vector<double> flat(686, 0.4);
  for (const auto& [lo, hi, min_period, max_period] : std::vector<std::array<double, 4>>{
           {661, 686, 30.9, 48.3}, {0, 686, 30.0, std::numeric_limits<double>::infinity()}}) {
    const WaveFit f =
        FitWave(flat, static_cast<int>(lo), static_cast<int>(hi), min_period, max_period);
    EXPECT_EQ(f.score, 0.0);
  }
}

// A row's column brightness under a light that grows fourfold across it and
// a shadow over a part, with a stretch not seen: each stripe stands above
// the asphalt beside it, the wave fits, and a constant added to every
// column (a road level misjudged by so much) changes nothing.
TEST(SecondProfile, LocalLevelFollowsTheLightAcrossTheRow) {
  const int n = 600;
  std::vector<double> brightness(n), lifted(n);
  std::vector<bool> seen(n, true);
  auto stripe = [](int x) { return (x - 10) % 40 < 20; };  // 20 wide every 40, from 10
  for (int x = 0; x < n; ++x) {
    double asphalt = 30.0 + 0.15 * x;
    if (x >= 300 && x < 420) asphalt *= 0.5;
    brightness[static_cast<std::size_t>(x)] = stripe(x) ? 2.2 * asphalt : asphalt;
    lifted[static_cast<std::size_t>(x)] = brightness[static_cast<std::size_t>(x)] + 50.0;
    if (x >= 460 && x < 500) seen[static_cast<std::size_t>(x)] = false;
  }
  const std::vector<double> level = LocalLevel(brightness, seen, 40.0, 0, n);
  const std::vector<double> again = LocalLevel(lifted, seen, 40.0, 0, n);
  for (int x = 20; x + 20 < n; x += 40) {  // the stripes' centres, and the gap after each
    const auto i = static_cast<std::size_t>(x);
    if (!seen[i]) {
      EXPECT_EQ(level[i], 0.0) << x;
      continue;
    }
    // Each stripe well above the gap beside it; the dim ones weigh less.
    EXPECT_GT(level[i] - level[i + 20], 0.3) << x;
  }
  for (int x = 0; x < n; ++x)
    EXPECT_NEAR(again[static_cast<std::size_t>(x)], level[static_cast<std::size_t>(x)], 1e-9) << x;
  const WaveFit f = FitWave(level, 0, n, 32, 50);
  EXPECT_NEAR(f.period, 40.0, 0.3);
  EXPECT_GT(f.score, 0.8);
}

// A rectified plane of a top-down row drawn in grey: every pixel inside the
// photograph, nothing strongly coloured, the road level the asphalt's.
Plane PlaneOf(const cv::Mat& gray, double asphalt) {
  Plane p;
  p.h = cv::Mat::eye(3, 3, CV_64F);
  p.size = gray.size();
  p.gray = gray.clone();
  p.valid = cv::Mat(gray.size(), CV_8U, cv::Scalar(255));
  p.occluded = cv::Mat::zeros(gray.size(), CV_8U);
  p.road = cv::Mat(gray.size(), CV_32F, cv::Scalar(asphalt));
  p.mask = gray > (asphalt + 60.0);
  return p;
}

// The fixtures of the wear: seven stripes 60 wide at a period of 120, 300
// long, as the wave fit gives them (rectangles), drawn on a plane.
struct WearRow {
  static constexpr int kN = 7, kW = 60, kPeriod = 120, kTop = 100, kLen = 300, kX0 = 90;
  static constexpr double kAsphalt = 80.0, kPaint = 225.0;
  cv::Mat gray{cv::Size(kX0 + kN * kPeriod + 60, kTop + kLen + 100), CV_8U, cv::Scalar(kAsphalt)};
  cv::Rect stripe(int i) const { return {kX0 + i * kPeriod, kTop, kW, kLen}; }
  // The rectangles read, `inset` pixels narrower on either side and moved
  // by `shift`.
  std::vector<Stripe> Read(int inset, int shift) const {
    std::vector<Stripe> out;
    for (int i = 0; i < kN; ++i) {
      Stripe s;
      const cv::Rect r = stripe(i);
      s.rect = cv::Rect2d(r.x + inset + shift, r.y, r.width - 2 * inset, r.height);
      out.push_back(s);
    }
    return out;
  }
  void Paint() {
    for (int i = 0; i < kN; ++i) gray(stripe(i)).setTo(cv::Scalar(kPaint));
  }
  void AddNoise() {
    cv::Mat noise(gray.size(), CV_16S);
    cv::RNG rng(3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 5);
    cv::Mat g16;
    gray.convertTo(g16, CV_16S);
    g16 += noise;
    g16.convertTo(gray, CV_8U);
  }
};

// The wear as the whole reading takes it, 0 to 100.
double WearOf(const Plane& plane, std::vector<Stripe> stripes) {
  double contrast = 0.0;
  PaintedShare(plane, WearRow::kPeriod, &stripes, true, &contrast, 0.45);
  return 100.0 * (1.0 - RemainingPaint(plane, WearRow::kPeriod, &stripes, 0.45));
}
double OldWearOf(const Plane& plane, std::vector<Stripe> stripes) {
  double contrast = 0.0;
  return 100.0 * (1.0 - PaintedShare(plane, WearRow::kPeriod, &stripes, true, &contrast, 0.45));
}

TEST(SecondWear, EdgeWornStripesReadAsWideAsTheGaps) {
  // The outer 12 pixels of each side of every stripe are worn away (40 %
  // of the paint): the paint left is 36 wide, and so is the wave's duty.
  // Read on the paint's own width, the stripes look whole.
  WearRow row;
  row.Paint();
  for (int i = 0; i < WearRow::kN; ++i) {
    const cv::Rect s = row.stripe(i);
    row.gray(cv::Rect(s.x, s.y, 12, s.height)).setTo(cv::Scalar(WearRow::kAsphalt));
    row.gray(cv::Rect(s.br().x - 12, s.y, 12, s.height)).setTo(cv::Scalar(WearRow::kAsphalt));
  }
  row.AddNoise();
  const Plane plane = PlaneOf(row.gray, WearRow::kAsphalt);
  struct Case {
    int inset, shift;
    const char* what;
  };
  for (const Case& c : {Case{12, 0, "on the paint left"}, Case{12, 10, "drifted by 10"},
                        Case{0, 0, "as painted"}}) {
    EXPECT_NEAR(WearOf(plane, row.Read(c.inset, c.shift)), 40.0, 3.0) << c.what;
  }
  EXPECT_LT(OldWearOf(plane, row.Read(12, 0)), 5.0);  // the fault mended
}

TEST(SecondWear, ShadeAcrossTheRowAndAGreyCarOverItAreNotWear) {
  struct Case {
    const char* what;
    double bound;  // the wear read must stay below this
  };
  // Whole stripes, (a) under tree shade in bands across the row finer than
  // a sixth of the stripes' length (the shade halves paint and asphalt
  // alike), (b) under a grey car's body over the far third of three
  // stripes and their gaps.
  for (const Case& c : {Case{"shade", 4.0}, Case{"grey car", 4.0}}) {
    WearRow row;
    row.Paint();
    if (std::string(c.what) == "shade") {
      for (int y = 0; y < row.gray.rows; y += 34) {
        cv::Mat band = row.gray(cv::Rect(0, y, row.gray.cols, std::min(17, row.gray.rows - y)));
        band.convertTo(band, CV_8U, 0.45);
      }
    } else {
      const cv::Rect s = row.stripe(2);
      row.gray(cv::Rect(s.x - 40, 0, 3 * WearRow::kPeriod + 20, s.y + 100)).setTo(cv::Scalar(190));
    }
    row.AddNoise();
    const Plane plane = PlaneOf(row.gray, WearRow::kAsphalt);
    EXPECT_LT(WearOf(plane, row.Read(0, 0)), c.bound) << c.what;
    EXPECT_GT(OldWearOf(plane, row.Read(0, 0)), c.bound + 4.0) << c.what << " (the fault)";
  }
}

TEST(SecondWear, AFadedPatchIsPaintAndAGhostIsNot) {
  // Clean stripes but one, whose near half is of one shade throughout: a
  // faded patch at 0.4 of the paint's lift over the asphalt is paint still;
  // the ghost of paint gone, at 0.2, is wear (half of one stripe of seven).
  struct Case {
    double lift, wear;
    const char* what;
  };
  for (const Case& c : {Case{0.4, 0.0, "faded"}, Case{0.2, 100.0 / 14.0, "ghost"}}) {
    WearRow row;
    row.Paint();
    const cv::Rect s = row.stripe(3);
    const double shade = WearRow::kAsphalt + c.lift * (WearRow::kPaint - WearRow::kAsphalt);
    row.gray(cv::Rect(s.x, s.y + s.height / 2, s.width, s.height / 2)).setTo(cv::Scalar(shade));
    row.AddNoise();
    const Plane plane = PlaneOf(row.gray, WearRow::kAsphalt);
    EXPECT_NEAR(WearOf(plane, row.Read(0, 0)), c.wear, 1.5) << c.what;
  }
}

TEST(SecondWear, StripesInAShadowAndInTheSunAreNotWorn) {
  // Clean stripes, four of seven in a shadow, the other three in the sun
  // under a haze that lifts paint and asphalt alike. Against the paint of
  // the one light, the stripes of the other would seem worn away.
  struct Case {
    double shade_gain, shade_offset, sun_gain, sun_offset;
    const char* what;
  };
  const Case cases[] = {
      // A hard shadow: its paint three and a half times as bright as its
      // asphalt, the sun's twice; the asphalt five times darker.
      {0.38, -8.0, 0.8, 56.0, "hard shadow"},
      // A light one: its paint one and a half times its asphalt, the sun's
      // 2.3 times; the two lights' asphalt only 1.4 times apart, so that
      // neither light stands out far from the row's usual asphalt.
      {0.24, 51.0, 0.9, 28.0, "light shadow"},
  };
  for (const Case& c : cases) {
    WearRow row;
    row.Paint();
    // The shadow's edge lies in the gap after the fourth stripe, near the fifth.
    const int edge = WearRow::kX0 + 3 * WearRow::kPeriod + WearRow::kW + 50;
    cv::Mat shade = row.gray(cv::Rect(0, 0, edge, row.gray.rows));
    cv::Mat sun = row.gray(cv::Rect(edge, 0, row.gray.cols - edge, row.gray.rows));
    shade.convertTo(shade, CV_8U, c.shade_gain, c.shade_offset);
    sun.convertTo(sun, CV_8U, c.sun_gain, c.sun_offset);
    row.AddNoise();
    const Plane plane = PlaneOf(row.gray, WearRow::kAsphalt);
    // Every stripe is read, and read whole: a stripe left out (its gaps
    // taken for a car) would not lower the row's figure.
    std::vector<Stripe> stripes = row.Read(0, 0);
    const double share = RemainingPaint(plane, WearRow::kPeriod, &stripes, 0.45);
    EXPECT_GT(share, 0.95) << c.what;
    for (std::size_t i = 0; i < stripes.size(); ++i)
      EXPECT_GT(stripes[i].paint_share, 0.9) << c.what << ", stripe " << i;
  }
}

TEST(SecondEnds, WhiteLinesAlongTheEndsAreNoStripe) {
  // Seven stripes from row 100 to 400, white lines 20 rows deep along both
  // ends touching them, rows given from 70 to 430 (over the lines and the
  // asphalt beyond): the ends move to the stripes'. Rows given a few rows
  // off (a blurred end) stay as given.
  WearRow row;
  row.Paint();
  row.gray(cv::Rect(0, WearRow::kTop - 20, row.gray.cols, 20)).setTo(WearRow::kPaint);
  row.gray(cv::Rect(0, WearRow::kTop + WearRow::kLen, row.gray.cols, 20)).setTo(WearRow::kPaint);
  row.AddNoise();
  const Plane plane = PlaneOf(row.gray, WearRow::kAsphalt);
  std::vector<double> centres;
  for (int i = 0; i < WearRow::kN; ++i) centres.push_back(row.stripe(i).x + WearRow::kW / 2.0);
  struct Case {
    double top, bottom, want_top, want_bottom;
  };
  for (const Case& c : {Case{70, 430, 100, 400}, Case{96, 406, 96, 406}}) {
    double top = c.top, bottom = c.bottom;
    PaintedRows(plane, 1.3, centres, WearRow::kPeriod, WearRow::kW / 2.0, &top, &bottom);
    EXPECT_NEAR(top, c.want_top, 2.0) << c.top;
    EXPECT_NEAR(bottom, c.want_bottom, 2.0) << c.bottom;
  }
}

// ---- The whole reading ---------------------------------------------------------

TEST(SecondReading, ReadsARowFromAbove) {
  RowSpec r;
  const SecondReading s = ReadSecond(DrawRow(r));
  ASSERT_TRUE(s.ok()) << ReasonName(s.reason);
  EXPECT_EQ(s.count, r.n + 1);
  EXPECT_EQ(static_cast<int>(s.stripes.size()), r.n);
  EXPECT_LT(s.wear_rate, 3.0);
  EXPECT_EQ(s.cut_stripes, 0);
  EXPECT_GT(s.period_fit, 0.8);
  EXPECT_GT(s.contrast, 0.4);
  ASSERT_EQ(s.quad.size(), 4u);
  // A pure function: the same photograph reads the same.
  const SecondReading again = ReadSecond(DrawRow(r));
  EXPECT_EQ(again.count, s.count);
  EXPECT_EQ(again.wear_rate, s.wear_rate);
}

TEST(SecondReading, GreyPhotographsAreRead) {
  cv::Mat grey;
  cv::cvtColor(DrawRow(RowSpec{}), grey, cv::COLOR_BGR2GRAY);
  EXPECT_EQ(ReadSecond(grey).count, 7);
}

TEST(SecondReading, RowInPerspectiveNeedsThePerspectiveGrouping) {
  // A long row seen low and close: the stripes fan out strongly.
  const RowSpec r = FannedRow();
  cv::Mat h;
  const cv::Mat img = Perspective(DrawRow(r), &h);
  const SecondReading on = ReadSecond(img);
  ASSERT_TRUE(on.ok()) << ReasonName(on.reason);
  EXPECT_EQ(on.count, r.n + 1);
  EXPECT_LT(on.wear_rate, 6.0);
  // The quadrilateral lies around the row as the camera sees it.
  std::vector<cv::Point2d> corners = {{170.0, 250.0}, {170.0 + 17 * 70, 250.0}}, seen;
  cv::perspectiveTransform(corners, seen, h);
  EXPECT_LT(std::abs(on.quad[0].y - seen[0].y), 30.0);
  // Off, and without the ground view (which makes the stripes parallel
  // by other means), the fanned-out stripes are not one row.
  SecondOptions off;
  off.perspective_grouping = false;
  off.ground_view = false;
  EXPECT_NE(ReadSecond(img, off).count, r.n + 1);
}

TEST(SecondReading, WornEndStripesAreKept) {
  RowSpec r;
  std::vector<cv::Rect> rects;
  cv::Mat img = DrawRow(r, &rects);
  // The two end stripes lose most of their paint in blotches.
  cv::RNG rng(11);
  for (const cv::Rect& s : {rects.front(), rects.back()}) {
    for (int k = 0; k < 14; ++k) {
      const cv::Point c(s.x + rng.uniform(0, s.width), s.y + rng.uniform(0, s.height));
      cv::circle(img, c, rng.uniform(18, 34), cv::Scalar::all(r.asphalt), cv::FILLED);
    }
  }
  const SecondReading s = ReadSecond(img);
  ASSERT_TRUE(s.ok()) << ReasonName(s.reason);
  EXPECT_EQ(s.count, r.n + 1);
  EXPECT_LT(s.stripes.front().paint_share, 0.8);
  EXPECT_LT(s.stripes.back().paint_share, 0.8);
}

// Seen from above, four wide stripes joined at both ends by thick white
// lines, the second worn away from one side to a third of its width: the
// bar search finds the other three, one step between them twice the rest,
// and the row is read at its own period with the missing bar put back (not
// at twice it, where two stripes are no reading).
TEST(SecondReading, ABarMissedBetweenWideStripesIsPutBack) {
  RowSpec r = MakeRow({1000, 800}, 4, 90, 200, {220, 300});
  std::vector<cv::Rect> rects;
  cv::Mat img = DrawRow(r, &rects);
  const int left = rects.front().x - 30, right = rects.back().br().x + 30;
  for (int y : {r.origin.y - 35, r.origin.y + r.len})
    cv::rectangle(img, cv::Rect(left, y, right - left, 35), cv::Scalar::all(r.paint), cv::FILLED);
  const cv::Rect& worn = rects[1];
  cv::rectangle(img, cv::Rect(worn.x, worn.y, worn.width * 2 / 3, worn.height),
                cv::Scalar::all(r.asphalt), cv::FILLED);
  const SecondReading s = ReadSecond(img);
  ASSERT_TRUE(s.ok()) << ReasonName(s.reason);
  EXPECT_EQ(s.count, r.n + 1);
}

// Beside a row of five stripes, one period beyond the last, what is no
// stripe though the walk outwards reaches it.
TEST(SecondReading, KerbAndStopLineBesideTheRowAreNotCounted) {
  struct Case {
    const char* what;
    void (*draw)(cv::Mat* img, int kerb_x, const RowSpec& r);
  };
  const Case cases[] = {
      // A white kerb edge running on past both ends of the stripes, and a
      // stop line across the road below them.
      {"a white kerb and a stop line",
       [](cv::Mat* img, int kerb_x, const RowSpec& r) {
         cv::rectangle(*img, cv::Rect(kerb_x, 0, r.w, r.size.height), cv::Scalar::all(215),
                       cv::FILLED);
         cv::rectangle(*img, cv::Rect(200, 640, 560, 40), cv::Scalar::all(220), cv::FILLED);
       }},
      // A kerb painted in black and white blocks: black beyond both ends of
      // the stripes and along most of their length, so that neither paint
      // past the ends nor the gap beside it tells it from a worn stripe, and
      // its white blocks too short and too far apart to make a bar of the
      // row; its black is far darker than asphalt, and a stripe's worn
      // parts are asphalt.
      {"a kerb painted black and white",
       [](cv::Mat* img, int kerb_x, const RowSpec& r) {
         cv::rectangle(*img, cv::Rect(kerb_x, 0, r.w, r.size.height), cv::Scalar::all(20),
                       cv::FILLED);
         for (int y : {300, 480})
           cv::rectangle(*img, cv::Rect(kerb_x, y, r.w, 40), cv::Scalar::all(215), cv::FILLED);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RowSpec r;
    r.n = 5;
    r.origin = {260, 240};
    cv::Mat img = DrawRow(r);
    c.draw(&img, r.origin.x + r.n * 2 * r.w, r);
    const SecondReading on = ReadSecond(img);
    ASSERT_TRUE(on.ok()) << ReasonName(on.reason);
    EXPECT_EQ(on.count, r.n + 1);
    SecondOptions off;
    off.kerb_rejection = false;
    EXPECT_EQ(ReadSecond(img, off).count, r.n + 2);
  }
}

// A row given by its corners and its stripes' centres, seen in perspective,
// with a kerb beside it that is not parallel to the stripes (the crossing
// meets the road at a slant): the kerb crosses the window beyond the last
// stripe and runs on past both ends, but not straight along the stripes.
TEST(SecondGivenRow, AKerbAtASlantBesideTheRowIsNotCounted) {
  RowSpec r;
  r.n = 5;
  r.origin = {260, 240};
  std::vector<cv::Rect> rects;
  cv::Mat top_down = DrawRow(r, &rects);
  const int kerb_x = r.origin.x + r.n * 2 * r.w + r.w / 2;
  const std::vector<cv::Point> kerb = {{kerb_x - 60, 0},
                                       {kerb_x - 60 + r.w, 0},
                                       {kerb_x + 60 + r.w, r.size.height},
                                       {kerb_x + 60, r.size.height}};
  cv::fillConvexPoly(top_down, kerb, cv::Scalar::all(215));
  cv::Mat h;
  const cv::Mat img = Perspective(top_down, &h);
  std::vector<cv::Point2d> corners = {cv::Point2d(rects.front().x, rects.front().y),
                                      cv::Point2d(rects.back().br().x, rects.back().y),
                                      cv::Point2d(rects.back().br().x, rects.back().br().y),
                                      cv::Point2d(rects.front().x, rects.front().br().y)};
  std::vector<cv::Point2d> centres;
  for (const cv::Rect& s : rects) centres.emplace_back(s.x + s.width / 2.0, s.y + s.height / 2.0);
  cv::perspectiveTransform(corners, corners, h);
  cv::perspectiveTransform(centres, centres, h);
  const SecondReading on = ReadGivenRow(img, corners, centres, SecondOptions{});
  ASSERT_TRUE(on.ok()) << ReasonName(on.reason);
  EXPECT_EQ(on.count, r.n + 1);
  EXPECT_LT(on.wear_rate, 6.0);
  SecondOptions off;
  off.kerb_rejection = false;
  EXPECT_EQ(ReadGivenRow(img, corners, centres, off).count, r.n + 2);
}

// Seen from above, six stripes of which the row found the first five: the
// walk outwards must count the sixth.
TEST(SecondGivenRow, AStripeBeyondTheOnesFoundIsCounted) {
  struct Case {
    const char* what;
    int cut_stripes;
    void (*draw)(cv::Mat* img, const RowSpec& r, const cv::Rect& last);
    double asphalt = 80.0, paint = 225.0;
  };
  const Case cases[] = {
      // It runs out of the frame on the right, the frame's foot just below
      // the stripes' near ends, and a short white marking lies beyond the
      // far ends, above the gap before it. The window at the frame's edge
      // shows one end only; a line leaning from it to that marking is no
      // kerb through both ends.
      {"cut by the frame beside a marking beyond the ends", 1,
       [](cv::Mat* img, const RowSpec& r, const cv::Rect& last) {
         cv::rectangle(*img, cv::Rect(last.x - 50, r.origin.y - 80, 40, 60), cv::Scalar::all(220),
                       cv::FILLED);
         *img = (*img)(cv::Rect(0, 0, last.x + 40, r.origin.y + r.len + 10)).clone();
       }},
      // Worn to three tenths of its paint, with asphalt a little lighter
      // than the gaps' beyond both its ends: it lifts so little that half
      // its lift is reached there, but no kerb is that faint.
      {"worn faint, lighter asphalt beyond its ends", 0,
       [](cv::Mat* img, const RowSpec& r, const cv::Rect& last) {
         cv::RNG rng(9);
         WearAway(img, last, 0.7, r.asphalt, &rng);
         for (int y : {last.y - 90, last.br().y + 20})
           (*img)(cv::Rect(last.x, y, last.width, 70)).setTo(cv::Scalar::all(106));
       }},
      // The row in shade, the sixth stripe and the gaps on either side of
      // it in a patch of sun: the sunlit asphalt beside it reads as bright
      // as the paint in the shade, but the stripe stands out from it as the
      // others do from theirs.
      {"in a patch of sun, the rest in shade", 0,
       [](cv::Mat* img, const RowSpec&, const cv::Rect& last) {
         cv::Mat sun = (*img)(cv::Rect(last.x - 60, last.y - 10, 180, last.height + 20));
         sun.convertTo(sun, -1, 1.65);
       },
       100.0, 170.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RowSpec r = MakeRow({1100, 800}, 6, 60, 300, {220, 240});
    r.asphalt = c.asphalt;
    r.paint = c.paint;
    std::vector<cv::Rect> rects;
    cv::Mat img = DrawRow(r, &rects);
    c.draw(&img, r, rects.back());
    const cv::Rect& fifth = rects[4];
    const std::vector<cv::Point2d> corners = {
        cv::Point2d(rects[0].x, rects[0].y), cv::Point2d(fifth.br().x, fifth.y),
        cv::Point2d(fifth.br().x, fifth.br().y), cv::Point2d(rects[0].x, rects[0].br().y)};
    std::vector<cv::Point2d> centres;
    for (std::size_t i = 0; i < 5; ++i)
      centres.emplace_back(rects[i].x + r.w / 2.0, r.origin.y + r.len / 2.0);
    const SecondReading on = ReadGivenRow(img, corners, centres, SecondOptions{});
    ASSERT_TRUE(on.ok()) << ReasonName(on.reason);
    EXPECT_EQ(on.count, r.n + 1);
    EXPECT_EQ(on.cut_stripes, c.cut_stripes);
  }
}

TEST(SecondReading, SpeckleWearNeedsTheRelativeBrightness) {
  // A 12 MP photograph whose stripes lost 40 % of their paint in holes of
  // two by two pixels: the working copy sees them as grey paint.
  RowSpec r;
  r.size = {4000, 3000};
  r.n = 6;
  r.w = 200;
  r.len = 1100;
  r.origin = {700, 900};
  r.noise = 3.0;
  std::vector<cv::Rect> rects;
  cv::Mat img = DrawRow(r, &rects);
  cv::RNG rng(5);
  for (const cv::Rect& s : rects) WearAway(&img, s, 0.4, r.asphalt, &rng);
  const SecondReading on = ReadSecond(img);
  ASSERT_TRUE(on.ok()) << ReasonName(on.reason);
  EXPECT_EQ(on.count, r.n + 1);
  EXPECT_NEAR(on.wear_rate, 40.0, 4.0);
  SecondOptions off;
  off.relative_wear = false;
  EXPECT_LT(ReadSecond(img, off).wear_rate, 25.0);
}

// A raised crossing seen from its side of the road: its near part lies flat,
// its far part climbs the hump's slope, so that its stripes, seen more
// obliquely, are narrower, shorter and lean. No one plane holds both parts:
// each is read in its own, and the far part continues the row.
TEST(SecondReading, ARowBentOverAHumpIsReadInPieces) {
  cv::Mat img(cv::Size(1600, 900), CV_8UC3, cv::Scalar::all(80));
  const int flat_x = 760, w = 40;  // the flat part: 8 stripes 40 wide, gaps as wide
  for (int i = 0; i < 8; ++i)
    cv::rectangle(img, cv::Rect(flat_x + i * 2 * w, 300, w, 300), cv::Scalar::all(225), cv::FILLED);
  // The slope: 6 stripes 24 wide at steps of 48, 200 long, leaning by 60
  // pixels over their length, the first one a step from the flat part's.
  for (int i = 0; i < 6; ++i) {
    const int x = flat_x - 72 - i * 48;  // its left edge half-way along
    const std::vector<cv::Point> stripe = {
        {x - 30, 350}, {x - 30 + 24, 350}, {x + 30 + 24, 550}, {x + 30, 550}};
    cv::fillConvexPoly(img, stripe, cv::Scalar::all(225));
  }
  cv::Mat noise(img.size(), CV_8UC3);
  cv::RNG rng(11);
  rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(6));
  img += noise;
  const SecondReading s = ReadSecond(img);
  ASSERT_TRUE(s.ok()) << ReasonName(s.reason);
  EXPECT_EQ(s.count, 15);
  std::size_t stripes = s.stripes.size();
  for (const RowPiece& p : s.pieces) stripes += p.stripes.size();
  EXPECT_EQ(stripes, 14u);
}

// Among the readings of the candidate rows: the crossing's clear stripes,
// whose wave fits a little worse (a stop line beside them), against a faint
// row of speckle that fits better (figures from a generated scene that
// read the speckle).
TEST(SecondReading, AFaintRowDoesNotWinOverClearStripes) {
  auto reading = [](double fit, double contrast, bool ok) {
    SecondReading r;
    r.reason = ok ? NoReading::kNone : NoReading::kFewBars;
    r.stripes.resize(5);
    r.period_fit = fit;
    r.contrast = contrast;
    return r;
  };
  struct Case {
    SecondReading better, worse;
    const char* what;
  };
  const Case cases[] = {
      {reading(0.53, 0.66, true), reading(0.64, 0.23, true), "clear against faint"},
      {reading(0.53, 0.66, true), reading(0.90, 0.60, false), "a reading against none"},
      {reading(0.80, 0.55, true), reading(0.60, 0.70, true), "both clear: the better fit"},
  };
  for (const Case& c : cases)
    EXPECT_GT(ReadingQuality(c.better), ReadingQuality(c.worse)) << c.what;
}

// The stripes' shape in the photograph, from a reading's rectified plane:
// a crossing's stripes seen from above are several times as long as wide, a
// dashed line's dashes (the readings of a generated scene that read one,
// with its rows seen from above) far shorter, whichever the plane's scale.
TEST(SecondReading, TheStripesShapeTellsADashedLine) {
  auto reading = [](std::vector<cv::Point2d> quad, cv::Size plane, double step, double width,
                    double length) {
    SecondReading r;
    r.reason = NoReading::kNone;
    r.quad = std::move(quad);
    r.rectified_size = plane;
    for (int i = 0; i < 5; ++i) r.stripes.push_back({cv::Rect2d(10 + i * step, 0, width, length)});
    return r;
  };
  struct Case {
    SecondReading r;
    double lo, hi;
    const char* what;
  };
  const Case cases[] = {
      // 300 long, at steps of 120: 5 times half the step.
      {reading({{100, 100}, {700, 100}, {700, 400}, {100, 400}}, {600, 300}, 120, 60, 300), 4.9,
       5.1, "a crossing"},
      // The same in a plane of half the scale.
      {reading({{100, 100}, {700, 100}, {700, 400}, {100, 400}}, {300, 150}, 60, 30, 150), 4.9, 5.1,
       "a crossing, the plane at half scale"},
      // Dashes 12 long at steps of 150.
      {reading({{0, 150}, {800, 140}, {800, 152}, {0, 162}}, {800, 12}, 150, 80, 12), 0.1, 0.2,
       "a dashed line"},
  };
  for (const Case& c : cases) {
    EXPECT_GT(StripeShape(c.r), c.lo) << c.what;
    EXPECT_LT(StripeShape(c.r), c.hi) << c.what;
  }
  EXPECT_EQ(StripeShape(SecondReading{}), 0.0);
}

TEST(SecondReading, NoReadingHasItsReason) {
  struct Case {
    const char* what;
    RowSpec row;
    NoReading reason;
  };
  RowSpec empty;
  empty.n = 0;
  RowSpec two;
  two.n = 2;
  RowSpec faint;
  faint.paint = 96.0;  // 20 % brighter than the road
  faint.noise = 1.0;
  RowSpec wide;  // stripes running out of the frame on both sides
  wide.size = {600, 800};
  wide.n = 4;
  wide.w = 150;
  wide.origin = {-75, 240};
  const Case cases[] = {{"bare asphalt", empty, NoReading::kNoRow},
                        {"two stripes", two, NoReading::kFewBars},
                        {"faint paint", faint, NoReading::kLowContrast},
                        {"cut on both sides", wide, NoReading::kCutBothSides}};
  for (const Case& c : cases) {
    const SecondReading s = ReadSecond(DrawRow(c.row));
    EXPECT_EQ(s.reason, c.reason) << c.what << ": " << ReasonName(s.reason);
    EXPECT_FALSE(s.ok()) << c.what;
  }
  EXPECT_EQ(ReadSecond(cv::Mat()).reason, NoReading::kNoRow);
  EXPECT_STREQ(ReasonName(NoReading::kFewBars), "few_bars");
  EXPECT_STREQ(ReasonName(NoReading::kNone), "");
}

TEST(SecondReading, MemoryBoundDoesNotGrowWithThePhotograph) {
  EXPECT_EQ(SecondReadingBytes({4000, 3000}), SecondReadingBytes({8000, 6000}));
  EXPECT_LT(SecondReadingBytes({4000, 3000}), 256.0 * 1024 * 1024);
}

}  // namespace
}  // namespace cw::second
