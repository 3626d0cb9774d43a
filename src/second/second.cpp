#include "second/second.h"

#include "second/steps.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace cw::second {

const char* ReasonName(NoReading reason) {
  switch (reason) {
    case NoReading::kNone:
      return "";
    case NoReading::kNoRow:
      return "no_row";
    case NoReading::kFewBars:
      return "few_bars";
    case NoReading::kCutBothSides:
      return "cut_both_sides";
    case NoReading::kLowContrast:
      return "low_contrast";
  }
  return "";
}

const char* ReasonEn(NoReading reason) {
  switch (reason) {
    case NoReading::kNone:
      return "";
    case NoReading::kNoRow:
      return "no row of stripes was found";
    case NoReading::kFewBars:
      return "fewer than three stripes were found";
    case NoReading::kCutBothSides:
      return "the row of stripes leaves the picture on both sides";
    case NoReading::kLowContrast:
      return "the paint stands out too little from the road";
  }
  return "";
}

const char* ReasonJa(NoReading reason) {
  switch (reason) {
    case NoReading::kNone:
      return "";
    case NoReading::kNoRow:
      return "縞の列が見つかりません";
    case NoReading::kFewBars:
      return "見つかった縞が 3 本未満です";
    case NoReading::kCutBothSides:
      return "縞の列が写真の両端からはみ出しています";
    case NoReading::kLowContrast:
      return "塗料と路面の明るさの差が小さすぎます";
  }
  return "";
}

namespace {

// The working copy is at most about this many pixels: enough to find the
// row, cheap to search.
constexpr double kWorkPixels = 0.75e6;
// The rectified plane is at most about this many pixels; the first look at
// the row uses a coarser one.
constexpr double kPlanePixels = 2.0e6;
constexpr double kFirstPlanePixels = 0.4e6;
// A piece that continues the row has this many stripes or more beyond its
// end, the first at least this share of the end stripe's length and at
// most its inverse.
constexpr std::size_t kJoinStripes = 3;
constexpr double kJoinLength = 0.35;
// Rows read in search of pieces, at most, whatever the photograph.
constexpr int kJoinReads = 4;
// Paint that stands out from the road by this much (contrast, 0 to 1) or
// more is clear; a fainter reading's wave fit counts for less.
constexpr double kClearContrast = 0.5;
// Seen from above, a crossing's stripes are several times as long as wide
// (on the generated scenes and the real photographs the least of them read
// 0.6 times half their step, the crossing's true rows); a reading whose
// stripes are shorter than this share of half their step is no crossing.
constexpr double kShortStripes = 0.4;
// How many periods the last look's plane reaches past the stripes seen on
// either side (the first looks' twice as many). Wider, the walk outwards
// finds more of a row found in part: on the street views it was tuned on,
// 40 of 80 count exactly and 55 within one, against 39 and 52 at 1.6.
constexpr double kLastWalk = 4.8;
// An end of the stripes moves to where their paint ends only when that lies
// at least this share of their length away: a blurred end's few rows of
// half paint stay (on the fitting scenes from above 0, 0.05, 0.08 and 0.12
// gave the same figures; below 0.05 blurred street views read too clean).
constexpr double kClearEnd = 0.05;
// The ground view of a street picture is about this many pixels.
constexpr double kGroundPixels = 0.6e6;
// The share of the straight segments' length that points at the road's
// vanishing point above which the picture surely shows a street (seen from
// above, at most about a fifth does, by chance).
constexpr double kClearVanishing = 0.3;
// A pixel is paint above this share of the way from the asphalt beside it
// to the paint's own level, for the wear.
constexpr double kWearLevel = 0.45;
// A reading whose stripes fit a square wave this well or better is taken
// without looking at other rows.
constexpr double kGoodFit = 0.6;
// How much worse the wave may fit a refined look at the row than the look
// it was refined from, for the refined one to be kept.
constexpr double kRefineLoss = 0.05;
// A window beyond the stripes seen of which the photograph shows less than
// this share lies at the frame's edge.
constexpr double kEdgeSeen = 0.9;
// A kerb beside the row is bright beyond both ends of the stripes, by at
// least this share of the stripes' usual lift over the asphalt: a stripe
// worn faint beyond the ones seen lifts so little that half its lift is
// reached by a lighter patch of asphalt beyond its ends.
constexpr double kKerbLift = 0.2;
// A window whose gap towards the row reads as paint is still a stripe when
// it stands out from that gap by at least this share of the stripes' usual
// lift: the gap is then asphalt in a lighter patch (sun through the trees
// on a row in shade), not a kerb's top or a pavement, since paint does not
// stand out from paint.
constexpr double kLitGap = 0.7;
// A window beyond the stripes seen is no stripe when this share more of it
// than of the gap beside it is dark. On the street views it was tuned on,
// kerbs painted in black and white then leave the row: 44 of 80 count
// exactly against 41 with no such test; any share from 0.1 to 0.2 gave the
// same.
constexpr double kMostDark = 0.2;

cv::Point2d Apply(const cv::Matx33d& h, cv::Point2d p) {
  const double w = h(2, 0) * p.x + h(2, 1) * p.y + h(2, 2);
  return {(h(0, 0) * p.x + h(0, 1) * p.y + h(0, 2)) / w,
          (h(1, 0) * p.x + h(1, 1) * p.y + h(1, 2)) / w};
}
double W(const cv::Matx33d& h, cv::Point2d p) { return h(2, 0) * p.x + h(2, 1) * p.y + h(2, 2); }
double Dist(cv::Point2d a, cv::Point2d b) { return std::hypot(a.x - b.x, a.y - b.y); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// A pixel under this share of the road level is dark: the black of a kerb
// painted in black and white, far darker than any asphalt beside it.
constexpr double kDarkPixel = 0.6;

// Shares of the columns over a band of rows of the plane: painted (of the
// pixels seen), inside the photograph, covered, dark (of the pixels seen);
// and the mean brightness of the pixels seen, against the road level and as
// it is.
struct Columns {
  std::vector<double> paint, valid, occluded, ratio, gray, dark;
  std::vector<bool> seen;  // some pixel of the column is seen
};
Columns ColumnShares(const Plane& p, double threshold, int y0, int y1) {
  Columns c;
  const auto w = static_cast<std::size_t>(p.size.width);
  c.paint.assign(w, 0.0);
  c.valid.assign(w, 0.0);
  c.occluded.assign(w, 0.0);
  c.ratio.assign(w, 0.0);
  c.gray.assign(w, 0.0);
  c.dark.assign(w, 0.0);
  c.seen.assign(w, false);
  std::vector<double> seen(w, 0.0);
  y0 = std::clamp(y0, 0, p.size.height);
  y1 = std::clamp(y1, 0, p.size.height);
  const int step = std::max(1, (y1 - y0) / 120);
  int n = 0;
  for (int y = y0; y < y1; y += step, ++n) {
    const auto* g = p.gray.ptr<std::uint8_t>(y);
    const auto* r = p.road.ptr<float>(y);
    const auto* v = p.valid.ptr<std::uint8_t>(y);
    const auto* o = p.occluded.ptr<std::uint8_t>(y);
    for (std::size_t x = 0; x < w; ++x) {
      if (!v[x]) continue;
      c.valid[x] += 1.0;
      if (o[x]) {
        c.occluded[x] += 1.0;
        continue;
      }
      seen[x] += 1.0;
      const double ratio = g[x] / static_cast<double>(r[x]);
      c.ratio[x] += std::min(4.0, ratio);
      c.gray[x] += g[x];
      if (g[x] > threshold * r[x]) c.paint[x] += 1.0;
      if (ratio < kDarkPixel) c.dark[x] += 1.0;
    }
  }
  for (std::size_t x = 0; x < w; ++x) {
    c.seen[x] = seen[x] > 0;
    c.paint[x] = seen[x] > 0 ? c.paint[x] / seen[x] : 0.0;
    c.ratio[x] = seen[x] > 0 ? c.ratio[x] / seen[x] : 1.0;
    c.gray[x] = seen[x] > 0 ? c.gray[x] / seen[x] : 0.0;
    c.dark[x] = seen[x] > 0 ? c.dark[x] / seen[x] : 0.0;
    c.occluded[x] = c.valid[x] > 0 ? c.occluded[x] / c.valid[x] : 0.0;
    c.valid[x] = n > 0 ? c.valid[x] / n : 0.0;
  }
  return c;
}

// The mean over columns [a, b): of the whole span (columns outside count as
// 0), or of the columns that exist.
double MeanOver(const std::vector<double>& v, double a, double b) {
  const int lo = std::max(0, static_cast<int>(std::floor(a)));
  const int hi = std::min(static_cast<int>(v.size()), static_cast<int>(std::ceil(b)));
  double s = 0.0;
  for (int i = lo; i < hi; ++i) s += v[static_cast<std::size_t>(i)];
  return s / std::max(1.0, b - a);
}
double MeanInside(const std::vector<double>& v, double a, double b) {
  const int lo = std::max(0, static_cast<int>(std::floor(a)));
  const int hi = std::min(static_cast<int>(v.size()), static_cast<int>(std::ceil(b)));
  if (hi <= lo) return 0.0;
  double s = 0.0;
  for (int i = lo; i < hi; ++i) s += v[static_cast<std::size_t>(i)];
  return s / (hi - lo);
}

// One look at the row through a quadrilateral (in the working copy's
// pixels) whose x runs across the stripes: the plane, the wave and the
// stripes found in it.
struct Look {
  bool ok = false;
  Plane plane;
  cv::Matx33d to_work, to_photo;  // plane pixels -> working copy / photograph
  double top = 0, bottom = 0;     // the stripes' rows in the plane
  double period = 0, half = 0;    // in plane pixels
  std::vector<double> centres;    // the stripes' centres, left to right
  WaveFit fit;
};

Look LookAt(const cv::Mat& bgr, const PaintImage& work, double scale,
            const std::vector<cv::Point2d>& quad, const std::vector<cv::Point2d>& seeds,
            double max_pixels, const SecondOptions& options) {
  Look look;
  // The core rectangle: the quadrilateral, in units where it is 1000 wide.
  const double core_w = 1000.0;
  const double sides = Dist(quad[0], quad[3]) + Dist(quad[1], quad[2]);
  const double ends = Dist(quad[0], quad[1]) + Dist(quad[3], quad[2]);
  const double core_h = std::clamp(core_w * sides / std::max(ends, 1.0), 20.0, 20000.0);
  const std::vector<cv::Point2f> from = {{0.0f, 0.0f},
                                         {static_cast<float>(core_w), 0.0f},
                                         {static_cast<float>(core_w), static_cast<float>(core_h)},
                                         {0.0f, static_cast<float>(core_h)}};
  std::vector<cv::Point2f> to;
  for (const auto& p : quad) to.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
  const cv::Matx33d h0(cv::getPerspectiveTransform(from, to));
  const cv::Matx33d inv0 = h0.inv();
  if (W(h0, {core_w / 2, core_h / 2}) <= 0) return look;
  std::vector<double> xs;
  for (const cv::Point2d& c : seeds) xs.push_back(Apply(inv0, c).x);
  std::sort(xs.begin(), xs.end());
  if (xs.size() < 2) return look;
  std::vector<double> steps;
  for (std::size_t i = 1; i < xs.size(); ++i) steps.push_back(xs[i] - xs[i - 1]);
  double period0 = Median(steps);
  // A missing stripe between two found ones doubles a step: the period is
  // the usual one of the shorter steps.
  std::vector<double> short_steps;
  for (double s : steps)
    if (s < 1.6 * period0) short_steps.push_back(s);
  if (!short_steps.empty()) period0 = Median(short_steps);
  if (!(period0 > 1.0)) return look;

  // The plane: the core widened on either side by as many periods as the
  // walk outwards may need (a row found in part, say the half of a crossing
  // out of a tree's shade; the last, finest look by half as many: the first
  // looks have walked the row already) and by a third of the stripes'
  // length above and below, as far as the ground stays well in front of the
  // camera.
  double ex = (max_pixels > kFirstPlanePixels ? kLastWalk : 2.0 * kLastWalk) * period0,
         ey = 0.35 * core_h;
  const double w_mid = W(h0, {core_w / 2, core_h / 2});
  auto in_front = [&](double x0, double y0, double x1, double y1) {
    for (cv::Point2d c :
         {cv::Point2d(x0, y0), cv::Point2d(x1, y0), cv::Point2d(x1, y1), cv::Point2d(x0, y1)})
      if (W(h0, c) / w_mid < 0.1) return false;
    return true;
  };
  for (int i = 0; i < 12 && !in_front(0, -ey, core_w, core_h + ey); ++i) ey *= 0.8;
  for (int i = 0; i < 12 && !in_front(-ex, -ey, core_w + ex, core_h + ey); ++i) ex *= 0.8;
  const double x0 = -ex, y0 = -ey, x1 = core_w + ex, y1 = core_h + ey;
  // Plane pixels: about the photograph's own at the finest part of the row.
  auto photo = [&](cv::Point2d u) { return Apply(h0, u) / scale; };
  const double ppx =
      std::max(Dist(photo({x0, y0}), photo({x1, y0})), Dist(photo({x0, y1}), photo({x1, y1}))) /
      (x1 - x0);
  const double ppy =
      std::max(Dist(photo({x0, y0}), photo({x0, y1})), Dist(photo({x1, y0}), photo({x1, y1}))) /
      (y1 - y0);
  double kx = std::max(ppx, 0.05), ky = std::max(ppy, 0.05);
  const double area = (x1 - x0) * kx * (y1 - y0) * ky;
  if (area > max_pixels) {
    const double f = std::sqrt(max_pixels / area);
    kx *= f;
    ky *= f;
  }
  // At least a few pixels a stripe across and along.
  kx = std::max(kx, 12.0 / period0);
  ky = std::max(ky, 40.0 / core_h);
  const cv::Size size(std::max(8, static_cast<int>(std::lround((x1 - x0) * kx))),
                      std::max(8, static_cast<int>(std::lround((y1 - y0) * ky))));
  if (static_cast<double>(size.area()) > 2.0 * kPlanePixels) return look;
  const cv::Matx33d to_units(1.0 / kx, 0, x0, 0, 1.0 / ky, y0, 0, 0, 1);
  look.to_work = h0 * to_units;
  look.to_photo = cv::Matx33d(1.0 / scale, 0, 0, 0, 1.0 / scale, 0, 0, 0, 1) * look.to_work;
  look.plane = Rectify(bgr, cv::Mat(look.to_photo), size, work, scale);
  const Plane& plane = look.plane;

  // The profile across the stripes' middle, and the wave that fits it over
  // the stripes already seen.
  auto px = [&](double ux) { return (ux - x0) * kx; };
  auto py = [&](double uy) { return (uy - y0) * ky; };
  auto band = [&](double a, double b) {
    return ColumnShares(plane, work.threshold, static_cast<int>(py(a * core_h)),
                        static_cast<int>(py(b * core_h)));
  };
  const Columns mid = band(0.1, 0.9), full = band(0.0, 1.0);
  const Columns above = band(-0.3, -0.08), below = band(1.08, 1.3);
  const double t0 = period0 * kx;
  const int lo = static_cast<int>(px(xs.front()) - 0.5 * t0);
  const int hi = static_cast<int>(px(xs.back()) + 0.5 * t0);
  const std::vector<double> level = LocalLevel(mid.gray, mid.seen, t0, lo, hi);
  look.fit = FitWave(level, lo, hi, 0.8 * t0, 1.25 * t0);
  if (look.fit.period <= 0.0) return look;
  const double T = look.fit.period, half = look.fit.duty * T / 2.0;
  auto centre = [&](int k) { return look.fit.phase + k * T; };
  auto index_of = [&](double x) { return static_cast<int>(std::lround((x - look.fit.phase) / T)); };
  const int k_first = index_of(px(xs.front()));
  const int k_last = index_of(px(xs.back()));

  struct Window {
    double paint, gap, lift, visible, occluded, over, over_lift, over_raw, dark;
  };
  // A window against the gaps on either side that lie in the photograph;
  // walking outwards (inward = -1: the row lies to the left, +1: to the
  // right), against the gap towards the row only, since beyond the last
  // stripe may lie the pavement or a kerb.
  auto window = [&](double c, int inward = 0) {
    Window w;
    const bool left_seen = inward <= 0 && MeanOver(full.valid, c - T + half, c - half) > 0.5;
    const bool right_seen = inward >= 0 && MeanOver(full.valid, c + half, c + T - half) > 0.5;
    // The mean of `v` over a window at x less that over the gaps beside it.
    auto against_gaps_at = [&](const std::vector<double>& v, double x) {
      const double l = MeanInside(v, x - T + half, x - half);
      const double r = MeanInside(v, x + half, x + T - half);
      const double gaps = left_seen && right_seen ? 0.5 * (l + r)
                          : left_seen             ? l
                          : right_seen            ? r
                                                  : MeanInside(v, x - half, x + half);
      return MeanInside(v, x - half, x + half) - gaps;
    };
    auto against_gaps = [&](const std::vector<double>& v) { return against_gaps_at(v, c); };
    w.paint = MeanInside(mid.paint, c - half, c + half);
    w.gap = w.paint - against_gaps(mid.paint);
    w.lift = against_gaps(mid.ratio);
    w.dark = against_gaps(mid.dark);
    w.visible = MeanOver(full.valid, c - half, c + half);
    w.occluded = MeanInside(full.occluded, c - half, c + half);
    // Beyond the stripe's ends, where the photograph shows them: a kerb or
    // a lane line runs on past both, a stripe ends (a car or another
    // marking may lie beyond one end, seldom beyond both).
    auto seen_at = [&](const Columns& b, double x) {
      return MeanOver(b.valid, x - half, x + half) > 0.5;
    };
    auto beyond_at = [&](double xa, double xb, double a, double b) {
      const bool sa = seen_at(above, xa), sb = seen_at(below, xb);
      return sa && sb ? std::min(a, b) : sa ? a : sb ? b : 0.0;
    };
    auto beyond = [&](double a, double b) { return beyond_at(c, c, a, b); };
    w.over = beyond(against_gaps(above.paint), against_gaps(below.paint));
    w.over_lift = beyond(against_gaps(above.ratio), against_gaps(below.ratio));
    // A kerb need not be parallel to the stripes: brightness beyond both
    // ends on a straight line through the window that leans by up to half
    // a period (further, the neighbouring stripes' ends would be taken for
    // it where the row's ends are not yet known well). At the frame's edge,
    // where often one end only is seen, a leaning line is no line through
    // both ends but a look beside the one end, at whatever lies there (a
    // marking beyond the gap, the stripe's own paint in a plane sheared a
    // little): only the window's own line is tested there.
    const int leans = w.visible >= kEdgeSeen ? 3 : 0;
    for (int k = -leans; k <= leans; ++k) {
      const double sh = k * T / 6.0;
      w.over_lift =
          std::max(w.over_lift, beyond_at(c + sh, c - sh, against_gaps_at(above.ratio, c + sh),
                                          against_gaps_at(below.ratio, c - sh)));
    }
    w.over_raw = beyond(MeanInside(above.paint, c - half, c + half),
                        MeanInside(below.paint, c - half, c + half));
    return w;
  };
  std::vector<double> core_paint, core_lift;
  for (int k = k_first; k <= k_last; ++k) {
    core_paint.push_back(window(centre(k)).paint);
    core_lift.push_back(window(centre(k)).lift);
  }
  const double usual = Median(core_paint);
  const double usual_lift = Median(core_lift);
  // A stripe beyond the ones seen: paint clearly above the gaps beside it,
  // either as a share of painted pixels or as brightness (a faded stripe),
  // and neither its paint nor its brightness running on past its ends (a
  // kerb, a lane line).
  auto present = [&](const Window& w) {
    if (w.visible < 0.5 || w.occluded > 0.3) return false;
    // A stripe has asphalt beside it: no window whose gap towards the row
    // is itself mostly paint (a kerb's top, the pavement, a wide marking),
    // unless the window stands out from it as a stripe from asphalt.
    if (w.gap > std::max(0.3, 0.5 * w.paint) && w.lift < kLitGap * usual_lift) return false;
    // Nor one that is much darker than the gap beside it over a good part
    // of it: a kerb painted in black and white (a stripe's worn parts are
    // asphalt like its gaps).
    if (options.kerb_rejection && w.dark > kMostDark) return false;
    if (options.kerb_rejection &&
        (w.over > 0.45 || (w.paint > 0.1 && w.over_raw > 0.6 * w.paint) ||
         (w.lift > 0.05 && w.over_lift > std::max(0.5 * w.lift, kKerbLift * usual_lift))))
      return false;
    const bool painted = w.paint >= std::max(0.07, 0.2 * usual) && w.paint >= w.gap + 0.05;
    // Brightness alone (a faded stripe) is not enough at the frame's edge,
    // where the kerb tests see less: a window there that holds no paint at
    // all is bare ground lighter than the asphalt.
    const bool brighter =
        w.lift >= std::max(0.05, 0.25 * usual_lift) && (w.visible >= kEdgeSeen || w.paint > 0.01);
    return painted || (brighter && w.occluded < 0.1);
  };
  // Outwards from the stripes seen, one period at a time, each window
  // moved a little to where the paint is (the period is not known exactly,
  // and the error grows with each step).
  auto best_near = [&](double guess) {
    double at = guess, score = -1e9;
    for (int d = -6; d <= 6; ++d) {
      const double c = guess + d * 0.02 * T;
      const Window w = window(c);
      const double v = w.paint + w.lift - 0.001 * std::abs(d);
      if (v > score) {
        score = v;
        at = c;
      }
    }
    return at;
  };
  std::vector<double> lower, upper;
  for (int dir : {-1, 1}) {
    std::vector<double>& side = dir < 0 ? lower : upper;
    double last = centre(dir < 0 ? k_first : k_last);
    for (int n = 0; n < 8; ++n) {
      const double c = best_near(last + dir * T);
      const Window w = window(c, -dir);
      if (present(w)) {
        side.push_back(c);
        last = c;
        continue;
      }
      // A stripe covered by a car or a person, with one seen beyond it.
      const double beyond = best_near(last + 2 * dir * T);
      if (w.occluded > 0.3 && w.visible >= 0.5 && present(window(beyond, -dir))) {
        side.push_back(last + dir * T);
        side.push_back(beyond);
        last = beyond;
        continue;
      }
      break;
    }
  }
  look.top = py(0.0);
  look.bottom = py(core_h);
  look.period = T;
  look.half = half;
  for (auto it = lower.rbegin(); it != lower.rend(); ++it) look.centres.push_back(*it);
  for (int k = k_first; k <= k_last; ++k) look.centres.push_back(centre(k));
  for (double c : upper) look.centres.push_back(c);
  look.ok = look.centres.size() >= 2;
  return look;
}

cv::Point2d Cross(const cv::Vec3d& a, const cv::Vec3d& b) {
  const cv::Vec3d p = a.cross(b);
  return {p[0] / p[2], p[1] / p[2]};
}

// The share of paint (brighter than `threshold` times the road level) among
// the pixels of row y, columns a to b, that the photograph shows; -1 when
// it shows none.
double RowPaint(const Plane& p, double threshold, double a, double b, int y) {
  const int lo = std::max(0, static_cast<int>(a)), hi = std::min(p.size.width, static_cast<int>(b));
  const auto* g = p.gray.ptr<std::uint8_t>(y);
  const auto* r = p.road.ptr<float>(y);
  const auto* v = p.valid.ptr<std::uint8_t>(y);
  int n = 0, on = 0;
  for (int x = lo; x < hi; ++x) {
    if (!v[x]) continue;
    ++n;
    on += g[x] > threshold * r[x];
  }
  return n > 0 ? static_cast<double>(on) / n : -1.0;
}

// A better quadrilateral from a look: in the plane, each stripe's ends (where
// its paint starts and stops, against the gaps beside it) and its centre in
// the upper and the lower part; the lines through the ends, the stripes'
// axes meeting in one point, mapped back to the working copy.
bool Refine(const Look& look, double threshold, const SecondOptions& options,
            std::vector<cv::Point2d>* quad, std::vector<cv::Point2d>* seeds) {
  const Plane& p = look.plane;
  const double T = look.period, half = look.half;
  const double len = look.bottom - look.top;
  const int ya = std::max(0, static_cast<int>(look.top - 0.3 * len));
  const int yb = std::min(p.size.height, static_cast<int>(look.bottom + 0.3 * len));
  if (yb - ya < 8) return false;
  // Paint indicator rows for one column span.
  auto row_share = [&](double a, double b, int y) {
    return std::max(0.0, RowPaint(p, threshold, a, b, y));
  };
  // Each stripe's rows: its paint share against the gaps beside it, and
  // whether the row lies in the photograph.
  const int rows = yb - ya;
  std::vector<std::vector<double>> prefix, inside;  // per stripe, prefix sums over rows
  std::vector<double> levels;
  for (double c : look.centres) {
    std::vector<double> pre(static_cast<std::size_t>(rows) + 1, 0.0);
    std::vector<double> in(static_cast<std::size_t>(rows) + 1, 0.0);
    std::vector<double> inner;
    const int cx = std::clamp(static_cast<int>(c), 0, p.size.width - 1);
    for (int y = ya; y < yb; ++y) {
      const double gap =
          0.5 * (row_share(c - T + half, c - half, y) + row_share(c + half, c + T - half, y));
      const double v = row_share(c - half, c + half, y) - gap;
      const auto i = static_cast<std::size_t>(y - ya);
      pre[i + 1] = pre[i] + v;
      in[i + 1] = in[i] + (p.valid.at<std::uint8_t>(y, cx) ? 1.0 : 0.0);
      if (y >= look.top && y < look.bottom) inner.push_back(v);
    }
    prefix.push_back(pre);
    inside.push_back(in);
    levels.push_back(Median(inner));
  }
  // An end line y = a + b x: the one across which the stripes' paint
  // changes most, all stripes together (a worn end of one stripe does not
  // move it).
  const double band = std::max(2.0, 0.06 * len);
  auto mean_rows = [&](const std::vector<double>& pre, double y0, double y1) {
    const int i0 = std::clamp(static_cast<int>(std::lround(y0)) - ya, 0, rows);
    const int i1 = std::clamp(static_cast<int>(std::lround(y1)) - ya, 0, rows);
    return i1 > i0
               ? (pre[static_cast<std::size_t>(i1)] - pre[static_cast<std::size_t>(i0)]) / (i1 - i0)
               : 0.0;
  };
  const double xm = 0.5 * (look.centres.front() + look.centres.back());
  const double spread = std::max(1.0, look.centres.back() - look.centres.front());
  auto best_line = [&](double guess, double sign) {
    double best = -1e9, ba = guess, bb = 0.0;
    for (double a = guess - 0.2 * len; a <= guess + 0.2 * len; a += 1.0) {
      for (int j = -20; j <= 20; ++j) {
        const double b = j * 0.01 * len / spread;
        double score = 0.0;
        for (std::size_t k = 0; k < look.centres.size(); ++k) {
          if (levels[k] < 0.1) continue;
          const double y = a + b * (look.centres[k] - xm);
          // Where the photograph ends is no end of a stripe.
          if (mean_rows(inside[k], y - band, y + band) < 0.99) continue;
          const double inside =
              sign > 0 ? mean_rows(prefix[k], y, y + band) : mean_rows(prefix[k], y - band, y);
          const double outside =
              sign > 0 ? mean_rows(prefix[k], y - band, y) : mean_rows(prefix[k], y, y + band);
          score += inside - outside;
        }
        if (score > best) {
          best = score;
          ba = a;
          bb = b;
        }
      }
    }
    // a*x + b*y + c = 0 form of y = ba + bb (x - xm).
    return cv::Vec3d(bb, -1.0, ba - bb * xm);
  };
  int usable = 0;
  for (double l : levels) usable += l >= 0.1;
  if (usable < 2) return false;
  const cv::Vec3d top = best_line(look.top, 1.0);
  const cv::Vec3d bottom = best_line(look.bottom, -1.0);
  // The stripes' axes: the centre of each one's paint in its upper and its
  // lower part gives its lean; the leans grow steadily across the row when
  // the stripes meet in a point. A robust straight fit of lean against
  // position (the median of the pairwise slopes).
  const double ym = 0.5 * (look.top + look.bottom);
  std::vector<double> cs, leans;
  for (std::size_t k = 0; k < look.centres.size(); ++k) {
    if (levels[k] < 0.1) continue;
    const double c = look.centres[k];
    auto centroid = [&](double y0, double y1) {
      double n = 0, sx = 0;
      for (int y = std::max(0, static_cast<int>(y0));
           y < std::min(p.size.height, static_cast<int>(y1)); ++y) {
        const auto* g = p.gray.ptr<std::uint8_t>(y);
        const auto* rr = p.road.ptr<float>(y);
        const auto* v = p.valid.ptr<std::uint8_t>(y);
        for (int x = std::max(0, static_cast<int>(c - 0.5 * T));
             x < std::min(p.size.width, static_cast<int>(c + 0.5 * T)); ++x) {
          if (v[x] && g[x] > threshold * rr[x]) {
            n += 1;
            sx += x;
          }
        }
      }
      return n > 0 ? sx / n : c;
    };
    const double cu = centroid(look.top + 0.05 * len, look.top + 0.35 * len);
    const double cl = centroid(look.top + 0.65 * len, look.top + 0.95 * len);
    cs.push_back(c - xm);
    leans.push_back((cl - cu) / (0.6 * len));
  }
  std::vector<double> slopes;
  for (std::size_t i = 0; i < cs.size(); ++i)
    for (std::size_t j = i + 1; j < cs.size(); ++j)
      if (std::abs(cs[j] - cs[i]) > 0.5 * T)
        slopes.push_back((leans[j] - leans[i]) / (cs[j] - cs[i]));
  // Too few stripes to tell a meeting point from noise: a common lean only.
  const double beta =
      slopes.empty() || cs.size() < 3 || !options.perspective_grouping ? 0.0 : Median(slopes);
  std::vector<double> icpts;
  for (std::size_t i = 0; i < cs.size(); ++i) icpts.push_back(leans[i] - beta * cs[i]);
  const double alpha = Median(icpts);
  // The point the axes meet: x - xm = lean (y - ym) + c' for the stripe at
  // c' means all pass through (xm - alpha/beta, ym - 1/beta) when beta != 0.
  cv::Vec3d v = std::abs(beta) * spread < 1e-3 ? cv::Vec3d(alpha, 1.0, 0.0)
                                               : cv::Vec3d(xm - alpha / beta, ym - 1.0 / beta, 1.0);
  auto side = [&](double x) {
    // Through the point (x, middle row) and the common point.
    cv::Vec3d l = cv::Vec3d(x, ym, 1).cross(v);
    if (std::hypot(l[0], l[1]) < 1e-12) l = cv::Vec3d(1, 0, -x);
    return l;
  };
  const cv::Vec3d left = side(look.centres.front() - half);
  const cv::Vec3d right = side(look.centres.back() + half);
  std::vector<cv::Point2d> q = {Cross(top, left), Cross(top, right), Cross(bottom, right),
                                Cross(bottom, left)};
  for (auto& c : q) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return false;
    if (W(look.to_work, c) <= 0) return false;
    c = Apply(look.to_work, c);
  }
  quad->swap(q);
  seeds->clear();
  for (double c : look.centres) seeds->push_back(Apply(look.to_work, {c, ym}));
  return true;
}

// Step 2 on one paint mask (`side` its shorter side): rows of bars found at
// a few scales. With no row, `few` and `cut_both` say what the largest
// failed one had.
void FindRows(const cv::Mat& paint, int side, const SecondOptions& options, std::vector<Row>* rows,
              std::size_t* few, bool* cut_both, std::vector<Row>* rest = nullptr) {
  // 2. Bars at a few scales: the mask itself, cleaned of specks (the
  // coarser opening parts stripes that a thin border line joins), and the
  // share of paint over squares of a few sizes, which makes a worn stripe's
  // pieces one bar again while the gaps stay clear. The best row among all.
  const double min_area = std::max(12.0, 3e-5 * paint.size().area());
  std::vector<cv::Mat> masks;
  for (int k : {3, 2 * std::max(1, side / 150) + 1}) {
    cv::Mat clean;
    cv::morphologyEx(paint, clean, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k)));
    masks.push_back(clean);
  }
  cv::Mat unit;
  paint.convertTo(unit, CV_32F, 1.0 / 255.0);
  for (int k : {side / 90, side / 45, side / 22}) {
    if (k < 3) continue;
    cv::Mat density, mask;
    cv::boxFilter(unit, density, CV_32F, cv::Size(k, k));
    cv::compare(density, 0.3, mask, cv::CMP_GT);
    cv::morphologyEx(mask, mask, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    masks.push_back(mask);
  }
  for (int k : {10, 5}) {
    // Along upright stripes only: a worn stripe's pieces joined end to end
    // without reaching across the gaps.
    cv::Mat density, mask;
    cv::boxFilter(unit, density, CV_32F,
                  cv::Size(std::max(3, side / (8 * k)), std::max(9, side / k)));
    cv::compare(density, 0.25, mask, cv::CMP_GT);
    masks.push_back(mask);
  }
  for (const cv::Mat& mask : masks) {
    Row r;
    const std::vector<Bar> bars = FindBars(mask, min_area);
    const bool ok = GroupRow(bars, paint.size(), options, &r);
    if (ok && rest != nullptr) {
      // The best row among the bars the row left (another piece of it).
      std::vector<Bar> left;
      for (const Bar& b : bars)
        if (std::none_of(r.bars.begin(), r.bars.end(),
                         [&](const Bar& in) { return in.centre == b.centre; }))
          left.push_back(b);
      Row other;
      if (GroupRow(left, paint.size(), options, &other)) rest->push_back(other);
    }
    // With no row, the reason is the largest failed one's.
    if (!ok && r.bars.size() >= *few) {
      *cut_both = r.bars.size() > *few ? r.cut_both_sides : *cut_both || r.cut_both_sides;
      *few = r.bars.size();
    }
    if (ok) rows->push_back(r);
  }
}

// A row found on a ground view, in the working copy's pixels (only its
// quadrilateral and its bars' centres are read later).
Row ToPicture(Row row, const cv::Matx33d& to_image) {
  for (auto& q : row.quad) q = Apply(to_image, q);
  for (Bar& b : row.bars) b.centre = Apply(to_image, b.centre);
  row.ground = true;
  return row;
}

// Steps 3 and 4 for one row, from its quadrilateral and its stripes'
// centres: the looks at it, then its stripes and wear.
SecondReading ReadSeeds(const cv::Mat& bgr, const PaintImage& work, double scale,
                        std::vector<cv::Point2d> quad, std::vector<cv::Point2d> seeds,
                        const SecondOptions& options) {
  SecondReading out;
  // 3. Look at the row through the bars' quadrilateral, then again through
  // the quadrilateral its stripes give, the last time at full resolution.
  // A refined quadrilateral is kept only while the wave fits its profile
  // about as well as it fitted the one before: a row already well placed
  // gains little from another look, and a kerb or a car beside it can pull
  // the refined one astray.
  Look look;
  std::vector<cv::Point2d> look_quad, look_seeds;
  for (int pass = 0; pass < 3; ++pass) {
    Look next =
        LookAt(bgr, work, scale, quad, seeds, pass < 2 ? kFirstPlanePixels : kPlanePixels, options);
    const bool worse = look.ok && next.ok && next.fit.score < look.fit.score - kRefineLoss;
    if (!next.ok || worse) {
      // Keep the last look, but at full resolution.
      if (look.ok) {
        Look full = LookAt(bgr, work, scale, look_quad, look_seeds, kPlanePixels, options);
        if (full.ok) look = std::move(full);
      }
      break;
    }
    look = std::move(next);
    look_quad = quad;
    look_seeds = seeds;
    if (pass == 2) break;
    std::vector<cv::Point2d> q, s;
    if (!Refine(look, work.threshold, options, &q, &s)) {
      Look full = LookAt(bgr, work, scale, quad, seeds, kPlanePixels, options);
      if (full.ok) look = std::move(full);
      break;
    }
    quad = q;
    seeds = s;
  }
  if (!look.ok) {
    out.reason = NoReading::kFewBars;
    return out;
  }
  out.period_fit = look.fit.score;

  // 4. The stripes' rectangles, their wear, and the plane cut to them.
  const Plane& plane = look.plane;
  // (look.centres is trimmed with the stripes below.)
  const double T = look.period, half = look.half;
  // The stripes' ends where their paint ends (white lines along the ends
  // are no stripe).
  PaintedRows(look.plane, work.threshold, look.centres, look.period, look.half, &look.top,
              &look.bottom);
  std::vector<Stripe> stripes;
  for (double c : look.centres) {
    Stripe s;
    s.rect = cv::Rect2d(c - half, look.top, 2 * half, look.bottom - look.top);
    const cv::Rect r = cv::Rect(s.rect) & cv::Rect(0, 0, plane.size.width, plane.size.height);
    const double inside = r.area() > 0 ? cv::countNonZero(plane.valid(r)) : 0.0;
    const double covered = r.area() > 0 ? cv::countNonZero(plane.occluded(r)) : 0.0;
    s.cut_by_frame = inside < 0.97 * s.rect.area();
    s.hidden = covered > 0.15 * std::max(inside, 1.0);
    stripes.push_back(s);
  }
  double contrast = 0.0;
  double share = PaintedShare(plane, T, &stripes, options.relative_wear, &contrast);
  // A window at either end with hardly any paint read in it is no stripe
  // (the report sees no white run there either).
  {
    while (stripes.size() > 2 && stripes.back().paint_share < 0.06) stripes.pop_back();
    while (stripes.size() > 2 && stripes.front().paint_share < 0.06) {
      stripes.erase(stripes.begin());
      look.centres.erase(look.centres.begin());
    }
    look.centres.resize(stripes.size());
  }
  // The wear itself on a lower cut: faded paint, dirt on it and its blurred
  // edges are still paint, the ghost of paint gone is not; the windows
  // were judged on the half-way cut, which a faint mark beside the row does
  // not pass.
  share = PaintedShare(plane, T, &stripes, options.relative_wear, &contrast, kWearLevel);
  if (options.relative_wear) share = RemainingPaint(plane, T, &stripes, kWearLevel);
  const double gap = T - 2 * half;
  const double margin = 0.1 * (look.bottom - look.top);
  const cv::Rect crop =
      cv::Rect(cv::Point(static_cast<int>(std::floor(look.centres.front() - half - 0.5 * gap)),
                         static_cast<int>(std::floor(look.top - margin))),
               cv::Point(static_cast<int>(std::ceil(look.centres.back() + half + 0.5 * gap)),
                         static_cast<int>(std::ceil(look.bottom + margin)))) &
      cv::Rect(0, 0, plane.size.width, plane.size.height);
  for (Stripe& s : stripes) s.rect -= cv::Point2d(crop.x, crop.y);
  out.contrast = contrast;
  out.stripes = stripes;
  out.rectified_size = crop.size();
  for (cv::Point2d c : {cv::Point2d(crop.x, crop.y), cv::Point2d(crop.br().x, crop.y),
                        cv::Point2d(crop.br().x, crop.br().y), cv::Point2d(crop.x, crop.br().y)})
    out.quad.push_back(Apply(look.to_photo, c));
  for (const Stripe& s : stripes) {
    out.cut_stripes += s.cut_by_frame ? 1 : 0;
    out.hidden_stripes += s.hidden ? 1 : 0;
  }
  out.count = static_cast<int>(stripes.size()) + 1;
  out.wear_rate = std::clamp(100.0 * (1.0 - share), 0.0, 100.0);
  const int whole = static_cast<int>(stripes.size()) - out.cut_stripes;
  if (stripes.size() < 3) {
    out.reason = NoReading::kFewBars;
  } else if (contrast < 0.2) {
    out.reason = NoReading::kLowContrast;
  } else if (stripes.front().cut_by_frame && stripes.back().cut_by_frame && whole < 3) {
    out.reason = NoReading::kCutBothSides;
  } else {
    out.reason = NoReading::kNone;
  }
  return out;
}

// The bars' centres with the ones the bar search missed put back: where a
// step between two bars is about twice (or three times) the shortest, one
// (two) between them, so that a row of a few wide stripes whose bar search
// missed one (worn from one side, say) is not read at twice its period; no
// centres when none is missing.
std::vector<cv::Point2d> FillSteps(std::vector<cv::Point2d> centres) {
  std::vector<cv::Point2d> out;
  if (centres.size() < 3) return out;
  // Along the row: the direction between the two bars farthest apart.
  cv::Point2d axis(0, 0);
  for (const auto& a : centres)
    for (const auto& b : centres)
      if (Dist(a, b) > std::hypot(axis.x, axis.y)) axis = b - a;
  if (!(std::hypot(axis.x, axis.y) > 0)) return out;
  std::sort(centres.begin(), centres.end(),
            [&](const cv::Point2d& a, const cv::Point2d& b) { return a.dot(axis) < b.dot(axis); });
  double least = 1e300;
  for (std::size_t i = 1; i < centres.size(); ++i)
    least = std::min(least, Dist(centres[i], centres[i - 1]));
  if (!(least > 0)) return out;
  bool filled = false;
  out.push_back(centres.front());
  for (std::size_t i = 1; i < centres.size(); ++i) {
    const double r = Dist(centres[i], centres[i - 1]) / least;
    const double k = std::round(r);
    if (k >= 2 && k <= 3 && std::abs(r - k) < 0.25) {
      for (int m = 1; m < static_cast<int>(k); ++m)
        out.push_back(centres[i - 1] + (centres[i] - centres[i - 1]) * (m / k));
      filled = true;
    }
    out.push_back(centres[i]);
  }
  if (!filled) out.clear();
  return out;
}

// Steps 3 and 4 for one row found among the bars. Seen from above, a row
// that gives no reading is read again with the bars the search missed put
// back (on the street, where bars of shade and of worn pieces lie between
// stripes more often, that read more rows that are no crossing).
SecondReading ReadRow(const cv::Mat& bgr, const PaintImage& work, double scale, const Row& row,
                      const SecondOptions& options, bool from_above = false) {
  std::vector<cv::Point2d> seeds;
  for (const Bar& b : row.bars) seeds.push_back(b.centre);
  SecondReading out = ReadSeeds(bgr, work, scale, row.quad, seeds, options);
  if (out.ok() || !from_above) return out;
  const std::vector<cv::Point2d> filled = FillSteps(seeds);
  if (filled.empty()) return out;
  SecondReading again = ReadSeeds(bgr, work, scale, row.quad, filled, options);
  return again.ok() ? again : out;
}

// The photograph in colour, its working copy at most about kWorkPixels, and
// the working copy's paint image; false for what cannot be read (empty, not
// 8-bit, neither grey nor colour, smaller than 32 pixels a side).
struct Working {
  cv::Mat bgr, small;
  double scale = 1.0;  // the working copy's size over the photograph's
  PaintImage work;
};
bool MakeWorking(const cv::Mat& input, Working* w) {
  if (input.empty() || input.depth() != CV_8U) return false;
  w->bgr = input;
  if (input.channels() == 1) cv::cvtColor(input, w->bgr, cv::COLOR_GRAY2BGR);
  if (w->bgr.channels() != 3 || w->bgr.cols < 32 || w->bgr.rows < 32) return false;
  w->scale = std::min(1.0, std::sqrt(kWorkPixels / w->bgr.size().area()));
  if (w->scale < 1.0) {
    cv::resize(w->bgr, w->small, cv::Size(), w->scale, w->scale, cv::INTER_AREA);
  } else {
    w->small = w->bgr;
  }
  const int side = std::min(w->small.cols, w->small.rows);
  w->work = MakePaintImage(w->small, std::max(8, side / 10));
  return true;
}

}  // namespace

void PaintedRows(const Plane& p, double threshold, const std::vector<double>& centres,
                 double period, double half, double* top, double* bottom) {
  const double T = period, len = *bottom - *top;
  if (!(len > 8.0) || centres.size() < 2) return;
  const int y0 = std::max(0, static_cast<int>(std::floor(*top - len / 6.0)));
  const int y1 = std::min(p.size.height, static_cast<int>(std::ceil(*bottom + len / 6.0)));
  std::vector<double> margin(static_cast<std::size_t>(std::max(0, y1 - y0)), 0.0);
  for (int y = y0; y < y1; ++y) {
    double sum = 0.0;
    int n = 0;
    for (double c : centres) {
      const double in = RowPaint(p, threshold, c - half, c + half, y);
      const double l = RowPaint(p, threshold, c - T + half, c - half, y),
                   r = RowPaint(p, threshold, c + half, c + T - half, y);
      if (in < 0 || (l < 0 && r < 0)) continue;
      sum += in - (l >= 0 && r >= 0 ? 0.5 * (l + r) : std::max(l, r));
      ++n;
    }
    margin[static_cast<std::size_t>(y - y0)] = n > 0 ? sum / n : 0.0;
  }
  std::vector<double> middle;
  for (int y = static_cast<int>(*top + 0.25 * len); y < static_cast<int>(*bottom - 0.25 * len); ++y)
    if (y >= y0 && y < y1) middle.push_back(margin[static_cast<std::size_t>(y - y0)]);
  const double usual = Median(middle);
  if (!(usual > 0.2)) return;
  const int mid = static_cast<int>(0.5 * (*top + *bottom));
  if (mid < y0 || mid >= y1) return;
  // Outwards from the middle to the first rows where the margin stays low.
  auto end = [&](int step) {
    int y = mid, low = 0;
    for (int k = mid; k >= y0 && k < y1; k += step) {
      if (margin[static_cast<std::size_t>(k - y0)] < 0.5 * usual) {
        if (++low >= 3) break;
      } else {
        low = 0;
        y = k;
      }
    }
    return y;
  };
  const double new_top = end(-1), new_bottom = end(1) + 1;
  if (new_bottom - new_top < 0.5 * len) return;
  // Only a clear change: a blurred end, a few rows of half paint, stays as
  // the look found it.
  const double least = kClearEnd * len;
  if (std::abs(new_top - *top) >= least) *top = new_top;
  if (std::abs(new_bottom - *bottom) >= least) *bottom = new_bottom;
}

cv::Matx33d PlaneToPhoto(const std::vector<cv::Point2d>& quad, cv::Size plane) {
  const auto w = static_cast<float>(plane.width), h = static_cast<float>(plane.height);
  const std::vector<cv::Point2f> from = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  std::vector<cv::Point2f> to;
  for (const auto& q : quad) to.emplace_back(static_cast<float>(q.x), static_cast<float>(q.y));
  return cv::Matx33d(cv::getPerspectiveTransform(from, to));
}

// The stripes' centres and lengths in the photograph, from a reading's
// rectified plane.
void StripesInPhoto(const std::vector<cv::Point2d>& quad, cv::Size plane,
                    const std::vector<Stripe>& stripes, std::vector<cv::Point2d>* centres,
                    std::vector<double>* lengths) {
  const cv::Matx33d to_photo = PlaneToPhoto(quad, plane);
  for (const Stripe& s : stripes) {
    const double cx = s.rect.x + 0.5 * s.rect.width;
    centres->push_back(Apply(to_photo, {cx, s.rect.y + 0.5 * s.rect.height}));
    lengths->push_back(Dist(Apply(to_photo, {cx, s.rect.y}), Apply(to_photo, {cx, s.rect.br().y})));
  }
}

// Pieces of the row beyond its ends. A crossing whose stripes do not all
// lie on one plane (a raised crossing, a crowned road) is found in parts.
// From each end, another row found whose reading continues the row joins
// it, up to three pieces an end: kJoinStripes or more of its stripes lie
// beyond the end, across from the end stripe by less than 0.6 of its
// length, and either one of its stripes is one of the row's last two
// (the row's stripes beyond that one, windows its walk outwards set where
// the plane no longer held, give way to the piece's) or its first stripe
// beyond lies a step on (0.6 to 1.6 of the end's step, in the
// photograph), at least kJoinLength as long as the end stripe and at most
// 1 / kJoinLength. A single bar beyond an end (a kerb, a lane line the
// row's own walk left out) joins nothing. At most kJoinReads rows are read
// for it.
void JoinPieces(const cv::Mat& bgr, const PaintImage& work, double scale,
                const std::vector<Row>& rows, const SecondOptions& options, SecondReading* best) {
  std::vector<cv::Point2d> centres;
  std::vector<double> lengths;
  StripesInPhoto(best->quad, best->rectified_size, best->stripes, &centres, &lengths);
  if (centres.size() < 3) return;
  struct Seen {
    cv::Point2d centre;
    double length;
    bool own;  // one of the row's own stripes
  };
  std::vector<double> worn;  // percent, per stripe counted
  for (const Stripe& s : best->stripes) worn.push_back(100.0 * (1.0 - s.paint_share));
  const double own_wear = best->wear_rate;
  int dropped_front = 0, dropped_back = 0;
  std::vector<double> added;  // the joined stripes' wear
  int reads = 0;              // rows read for it, at most kJoinReads
  for (int side = 0; side < 2; ++side) {
    // The stripes from this end inwards.
    std::vector<Seen> chain;
    for (std::size_t i = 0; i < centres.size(); ++i) {
      const std::size_t k = side == 0 ? i : centres.size() - 1 - i;
      chain.push_back({centres[k], lengths[k], true});
    }
    for (int piece = 0; piece < 3; ++piece) {
      const cv::Point2d end = chain[0].centre, prev = chain[1].centre;
      const double len = chain[0].length, step = Dist(end, prev);
      if (!(step > 0.0)) break;
      const cv::Point2d dir = (end - prev) * (1.0 / step);
      auto along = [&](cv::Point2d q) { return (q - end).dot(dir); };
      auto near_line = [&](cv::Point2d q) { return std::abs((q - end).cross(dir)) < 0.6 * len; };
      auto beside = [&](cv::Point2d q) { return along(q) > 0.5 * step && near_line(q); };
      bool joined = false;
      for (const Row& r : rows) {
        // Only a row with bars of its own beyond the end, one a step on, is
        // worth reading.
        std::size_t out = 0;
        bool next = false;
        for (const Bar& b : r.bars) {
          const cv::Point2d q = b.centre * (1.0 / scale);
          out += beside(q);
          next = next || (beside(q) && along(q) < 1.6 * step);
        }
        if (!next || out < kJoinStripes || reads >= kJoinReads) continue;
        ++reads;
        const SecondReading other = ReadRow(bgr, work, scale, r, options);
        if (other.stripes.size() < kJoinStripes || other.contrast < 0.2) continue;
        std::vector<cv::Point2d> oc;
        std::vector<double> ol;
        StripesInPhoto(other.quad, other.rectified_size, other.stripes, &oc, &ol);
        // Where the piece meets the row: a stripe of both among the row's
        // last two (its own stripes only; within 0.3 of the finer of the
        // two rows' steps), else the end itself.
        std::vector<double> steps;
        for (std::size_t i = 1; i < oc.size(); ++i) steps.push_back(Dist(oc[i], oc[i - 1]));
        const double close = 0.3 * std::min(step, Median(steps));
        std::size_t meet = 0;
        cv::Point2d from = end;
        bool shared = false;
        for (std::size_t k = 0; k < 2 && k + 1 < chain.size() && chain[k].own && !shared; ++k)
          for (const cv::Point2d& q : oc)
            if (Dist(q, chain[k].centre) < close) {
              meet = k;
              from = q;
              shared = true;
              break;
            }
        const cv::Point2d towards = shared ? (from - chain[meet + 1].centre) : (end - prev);
        const double reach = std::hypot(towards.x, towards.y);
        if (!(reach > 0.0)) continue;
        const cv::Point2d out_dir = towards * (1.0 / reach);
        std::vector<std::pair<double, std::size_t>> beyond;
        for (std::size_t i = 0; i < oc.size(); ++i) {
          const double t = (oc[i] - from).dot(out_dir);
          if (t > 0.3 * step && near_line(oc[i])) beyond.emplace_back(t, i);
        }
        std::sort(beyond.begin(), beyond.end());
        if (beyond.size() < kJoinStripes) continue;
        if (!shared) {
          if (beyond[0].first < 0.6 * step || beyond[0].first > 1.6 * step) continue;
          const double ratio = ol[beyond[0].second] / len;
          if (ratio < kJoinLength || ratio > 1.0 / kJoinLength) continue;
        }
        // The row's stripes beyond the meeting one give way.
        for (std::size_t k = 0; k < meet; ++k) (side == 0 ? dropped_front : dropped_back) += 1;
        chain.erase(chain.begin(), chain.begin() + static_cast<long>(meet));
        RowPiece p;
        p.quad = other.quad;
        p.rectified_size = other.rectified_size;
        for (const auto& [t, i] : beyond) {
          const Stripe& st = other.stripes[i];
          p.stripes.push_back(st);
          added.push_back(100.0 * (1.0 - st.paint_share));
          best->cut_stripes += st.cut_by_frame ? 1 : 0;
          best->hidden_stripes += st.hidden ? 1 : 0;
          chain.insert(chain.begin(), Seen{oc[i], ol[i], false});
        }
        best->pieces.push_back(std::move(p));
        joined = true;
        break;
      }
      if (!joined) break;
    }
  }
  if (best->pieces.empty()) return;
  // The row's own stripes that gave way leave it.
  const std::size_t n = best->stripes.size();
  const std::size_t keep_from = static_cast<std::size_t>(dropped_front);
  const std::size_t keep_to = n - static_cast<std::size_t>(dropped_back);
  double kept_worn = 0.0, all_worn = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    all_worn += worn[i];
    if (i >= keep_from && i < keep_to) kept_worn += worn[i];
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= keep_from && i < keep_to) continue;
    best->cut_stripes -= best->stripes[i].cut_by_frame ? 1 : 0;
    best->hidden_stripes -= best->stripes[i].hidden ? 1 : 0;
  }
  best->stripes.erase(best->stripes.begin() + static_cast<long>(keep_to), best->stripes.end());
  best->stripes.erase(best->stripes.begin(), best->stripes.begin() + static_cast<long>(keep_from));
  // The wear: the row's own over all its stripes, less the part of it the
  // stripes that gave way had, and the pieces' stripes one each.
  const double kept = static_cast<double>(best->stripes.size());
  double total = own_wear * static_cast<double>(n) *
                 (all_worn > 0.0 ? kept_worn / all_worn : kept / static_cast<double>(n));
  for (double v : added) total += v;
  const double counted = kept + static_cast<double>(added.size());
  best->wear_rate = std::clamp(total / counted, 0.0, 100.0);
  best->count = static_cast<int>(counted) + 1;
}

double StripeShape(const SecondReading& reading) {
  if (reading.quad.size() != 4 || reading.stripes.size() < 2) return 0.0;
  std::vector<cv::Point2d> centres;
  std::vector<double> lengths, shapes;
  StripesInPhoto(reading.quad, reading.rectified_size, reading.stripes, &centres, &lengths);
  for (std::size_t i = 1; i < centres.size(); ++i) {
    const double half_step = 0.5 * Dist(centres[i], centres[i - 1]);
    if (half_step > 0.0) shapes.push_back(lengths[i] / half_step);
  }
  return shapes.empty() ? 0.0 : Median(shapes);
}

double ReadingQuality(const SecondReading& x) {
  const double clear = std::min(1.0, x.contrast / kClearContrast);
  return (x.ok() ? 1.0 : 0.0) + (x.stripes.size() >= 3 ? x.period_fit * clear : 0.0);
}

SecondReading ReadSecond(const cv::Mat& bgr) { return ReadSecond(bgr, SecondOptions{}); }

SecondReading ReadGivenRow(const cv::Mat& input, const std::vector<cv::Point2d>& quad,
                           const std::vector<cv::Point2d>& centres, const SecondOptions& options) {
  Working w;
  if (quad.size() != 4 || centres.size() < 2 || !MakeWorking(input, &w)) return SecondReading{};
  const double scale = w.scale;
  Row row;
  for (const auto& p : quad) row.quad.push_back(p * scale);
  for (const auto& c : centres) {
    Bar b;
    b.centre = c * scale;
    row.bars.push_back(b);
  }
  return ReadRow(w.bgr, w.work, scale, row, options);
}

SecondReading ReadSecond(const cv::Mat& input, const SecondOptions& options) {
  SecondReading out;
  // 1. The working copy and its paint mask.
  Working w;
  if (!MakeWorking(input, &w)) return out;
  const cv::Mat& bgr = w.bgr;
  const cv::Mat& small = w.small;
  const PaintImage& work = w.work;
  const double scale = w.scale;
  const int side = std::min(small.cols, small.rows);

  // 2. Bars at a few scales, on the picture and, for a picture taken on the
  // street, on the ground seen as from above (turned back by the picture's
  // roll, so that the horizon is level in it); the rows found there go back
  // to the working copy.
  std::vector<Row> rows;
  std::size_t few = 0;
  bool cut_both = false;
  std::vector<Row> rest;  // the rows among the bars each best row left
  FindRows(work.paint, side, options, &rows, &few, &cut_both, &rest);
  Ground ground;
  PaintImage view;        // the ground view's paint, when there is a ground view
  double strength = 0.0;  // how clearly the lines along the road meet
  {
    cv::Point2d v;
    double roll = 0.0;
    if (options.ground_view && RoadVanishing(work.gray, &v, &strength, &roll) &&
        GroundView(small, v, roll, kGroundPixels, &ground)) {
      view = GroundPaint(ground);
      std::vector<Row> found;
      std::size_t few_view = 0;
      bool cut_view = false;
      FindRows(view.paint, std::min(ground.size.width, ground.size.height), options, &found,
               &few_view, &cut_view);
      for (Row& r : found) {
        // Checked against the stripes' common ends and walked outwards on
        // the view, where stripes stand upright; as found when that fails.
        Row refined;
        rows.push_back(ToPicture(RefineInView(view, r, &refined) ? refined : r, ground.to_image));
      }
      // Nothing above the horizon is a crossing: where the lines along the
      // road clearly meet (seen from above they hardly do), rows on walls
      // and windows go (the horizon runs through that point, turned by the
      // picture's roll).
      const double lean = std::tan(-roll * CV_PI / 180.0);
      auto above_horizon = [&](const cv::Point2d& q) {
        return strength >= kClearVanishing && q.y < v.y + lean * (q.x - v.x) + 0.02 * small.rows;
      };
      rows.erase(std::remove_if(rows.begin(), rows.end(),
                                [&](const Row& r) {
                                  return std::any_of(r.quad.begin(), r.quad.end(), above_horizon);
                                }),
                 rows.end());
    }
  }

  // The rows with more bars first, then the heavier; the first is read,
  // and when its stripes fit a square wave poorly (a row of pieces of worn
  // paint that happened to agree, say), the next two different ones too:
  // the reading whose profile fits best is kept.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.bars.size() != b.bars.size() ? a.bars.size() > b.bars.size() : a.score > b.score;
  });
  SecondReading best;
  bool any = false;
  std::vector<cv::Point2d> seen;
  auto read_rows = [&](const std::vector<Row>& candidates, int limit) {
    int tried = 0;
    for (const Row& r : candidates) {
      cv::Point2d c(0, 0);
      for (const auto& p : r.quad) c += p * 0.25;
      bool same = false;
      for (const auto& p : seen) same = same || std::hypot(p.x - c.x, p.y - c.y) < 0.05 * side;
      if (same) continue;
      seen.push_back(c);
      SecondReading next = ReadRow(bgr, work, scale, r, options, strength < kClearVanishing);
      ++tried;
      // Seen from above (the road's lines do not clearly meet), a row whose
      // "stripes" are far shorter than wide is a dashed line, a painted
      // kerb or a crack's pieces, however well it fits a wave.
      if (next.ok() && strength < kClearVanishing && StripeShape(next) < kShortStripes) continue;
      if (!any || ReadingQuality(next) > ReadingQuality(best)) best = std::move(next);
      any = true;
      if (tried >= limit || (best.ok() && best.period_fit >= kGoodFit)) break;
    }
  };
  read_rows(rows, 3);
  // No reading from the bars, or one that fits the wave poorly (bars of a
  // car or of shade grouped with some stripes): on the ground view, the
  // rows of upright stripes along scan lines, which worn paint in shade
  // breaks up less; with a reading already, only the best of them.
  if ((!best.ok() || best.period_fit < kGoodFit) && !view.paint.empty()) {
    std::vector<Row> scanned;
    for (const Row& r : GroundRows(view)) scanned.push_back(ToPicture(r, ground.to_image));
    read_rows(scanned, best.ok() ? 1 : 3);
  }
  if (best.ok()) {
    rows.insert(rows.end(), rest.begin(), rest.end());
    JoinPieces(bgr, work, scale, rows, options, &best);
  }
  if (!any) {
    out.reason = cut_both   ? NoReading::kCutBothSides
                 : few >= 2 ? NoReading::kFewBars
                            : NoReading::kNoRow;
    return out;
  }
  return best;
}

// The working copy (BGR, gray, road level, ratio, mask, labels, the masks
// of the bar search: about 40 bytes a pixel), two planes (colour, gray,
// road level, four masks: about 12 bytes a pixel) and the ground view (its
// colour, paint image, the bar search's masks and the scan lines' sums:
// about 70 bytes a pixel), the wear's samples of the finest plane (every
// fourth pixel's ratio, twice: 2 bytes a pixel), whichever photograph size.
double SecondReadingBytes(cv::Size photo) {
  const double work = std::min(static_cast<double>(photo.area()), kWorkPixels * 1.01);
  return 40.0 * work + 2.0 * 12.0 * 2.0 * kPlanePixels + 2.0 * 2.0 * kPlanePixels +
         70.0 * kGroundPixels + 1.0e6;
}

}  // namespace cw::second
