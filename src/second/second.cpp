#include "second/second.h"

#include "second/steps.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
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
// The rectified plane is at most about this many pixels.
constexpr double kPlanePixels = 3.0e6;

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

// Column sums over a band of rows of the plane.
struct Columns {
  std::vector<double> paint, valid, occluded, seen;
};
Columns ColumnShares(const Plane& p, double threshold, int y0, int y1) {
  Columns c;
  const int w = p.size.width;
  c.paint.assign(static_cast<std::size_t>(w), 0.0);
  c.valid.assign(static_cast<std::size_t>(w), 0.0);
  c.occluded.assign(static_cast<std::size_t>(w), 0.0);
  c.seen.assign(static_cast<std::size_t>(w), 0.0);
  y0 = std::clamp(y0, 0, p.size.height);
  y1 = std::clamp(y1, 0, p.size.height);
  const int rows = std::max(1, y1 - y0);
  const int step = std::max(1, rows / 120);
  int n = 0;
  for (int y = y0; y < y1; y += step, ++n) {
    const auto* g = p.gray.ptr<std::uint8_t>(y);
    const auto* r = p.road.ptr<float>(y);
    const auto* v = p.valid.ptr<std::uint8_t>(y);
    const auto* o = p.occluded.ptr<std::uint8_t>(y);
    for (int x = 0; x < w; ++x) {
      if (!v[x]) continue;
      c.valid[static_cast<std::size_t>(x)] += 1.0;
      if (o[x]) {
        c.occluded[static_cast<std::size_t>(x)] += 1.0;
        continue;
      }
      c.seen[static_cast<std::size_t>(x)] += 1.0;
      if (g[x] > threshold * r[x]) c.paint[static_cast<std::size_t>(x)] += 1.0;
    }
  }
  for (int x = 0; x < w; ++x) {
    const auto i = static_cast<std::size_t>(x);
    c.paint[i] = c.seen[i] > 0 ? c.paint[i] / c.seen[i] : 0.0;
    c.occluded[i] = c.valid[i] > 0 ? c.occluded[i] / c.valid[i] : 0.0;
    c.valid[i] = n > 0 ? c.valid[i] / n : 0.0;
  }
  return c;
}

double Mean(const std::vector<double>& v, double a, double b) {
  const int lo = std::max(0, static_cast<int>(std::floor(a)));
  const int hi = std::min(static_cast<int>(v.size()), static_cast<int>(std::ceil(b)));
  double s = 0.0;
  for (int i = lo; i < hi; ++i) s += v[static_cast<std::size_t>(i)];
  const double span = std::max(1.0, b - a);
  return s / span;
}
double MeanInside(const std::vector<double>& v, double a, double b) {
  const int lo = std::max(0, static_cast<int>(std::floor(a)));
  const int hi = std::min(static_cast<int>(v.size()), static_cast<int>(std::ceil(b)));
  if (hi <= lo) return 0.0;
  double s = 0.0;
  for (int i = lo; i < hi; ++i) s += v[static_cast<std::size_t>(i)];
  return s / (hi - lo);
}

}  // namespace

SecondReading ReadSecond(const cv::Mat& bgr) { return ReadSecond(bgr, SecondOptions{}); }

SecondReading ReadSecond(const cv::Mat& input, const SecondOptions& options) {
  SecondReading out;
  if (input.empty() || input.depth() != CV_8U) return out;
  cv::Mat bgr = input;
  if (input.channels() == 1) cv::cvtColor(input, bgr, cv::COLOR_GRAY2BGR);
  if (bgr.channels() != 3 || bgr.cols < 32 || bgr.rows < 32) return out;

  // 1. The working copy and its paint mask.
  const double scale = std::min(1.0, std::sqrt(kWorkPixels / bgr.size().area()));
  cv::Mat small;
  if (scale < 1.0) {
    cv::resize(bgr, small, cv::Size(), scale, scale, cv::INTER_AREA);
  } else {
    small = bgr;
  }
  const int block = std::max(8, std::min(small.cols, small.rows) / 10);
  const PaintImage work = MakePaintImage(small, block);

  // 2. Bars at two scales of cleaning (the coarser one parts stripes that a
  // thin border line joins), and the best row among each.
  const double min_area = std::max(12.0, 3e-5 * small.size().area());
  Row row;
  bool found = false;
  std::size_t few = 0;
  const int coarse = 2 * std::max(1, std::min(small.cols, small.rows) / 150) + 1;
  for (int k : {3, coarse}) {
    cv::Mat clean;
    cv::morphologyEx(work.paint, clean, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k)));
    Row r;
    const bool ok = GroupRow(FindBars(clean, min_area), small.size(), options, &r);
    if (ok && (!found || r.bars.size() > row.bars.size())) {
      row = r;
      found = true;
    }
    few = std::max(few, r.bars.size());
  }
  if (!found) {
    out.reason = few >= 2 ? NoReading::kFewBars : NoReading::kNoRow;
    return out;
  }

  // 3. The core rectangle: the quadrilateral of the bars found, in units
  // where the row is 1000 wide.
  const double core_w = 1000.0;
  const auto& q = row.quad;
  const double sides = Dist(q[0], q[3]) + Dist(q[1], q[2]);
  const double ends = Dist(q[0], q[1]) + Dist(q[3], q[2]);
  const double core_h = std::clamp(core_w * sides / std::max(ends, 1.0), 20.0, 20000.0);
  cv::Matx33d h0(QuadHomography(q, cv::Size(static_cast<int>(core_w), static_cast<int>(core_h))));
  // The homography was built for the integer size; rebuild it for exact units.
  {
    const std::vector<cv::Point2f> from = {{0.0f, 0.0f},
                                           {static_cast<float>(core_w), 0.0f},
                                           {static_cast<float>(core_w), static_cast<float>(core_h)},
                                           {0.0f, static_cast<float>(core_h)}};
    std::vector<cv::Point2f> to;
    for (const auto& p : q) to.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    h0 = cv::Matx33d(cv::getPerspectiveTransform(from, to));
  }
  const cv::Matx33d inv0 = h0.inv();
  std::vector<double> xs;
  for (const Bar& b : row.bars) xs.push_back(Apply(inv0, b.centre).x);
  std::sort(xs.begin(), xs.end());
  std::vector<double> steps;
  for (std::size_t i = 1; i < xs.size(); ++i) steps.push_back(xs[i] - xs[i - 1]);
  double period0 = Median(steps);
  // A missing stripe between two found ones doubles a step: the period is
  // the smaller of the usual steps.
  {
    std::vector<double> small_steps;
    for (double s : steps)
      if (s < 1.6 * period0) small_steps.push_back(s);
    if (!small_steps.empty()) period0 = Median(small_steps);
  }
  if (!(period0 > 1.0)) {
    out.reason = NoReading::kNoRow;
    return out;
  }

  // 4. The plane: the core widened by three periods on either side and by a
  // third of the stripes' length above and below, as far as the ground
  // stays in front of the camera.
  double ex = 3.2 * period0, ey = 0.35 * core_h;
  const double w_mid = W(h0, {core_w / 2, core_h / 2});
  auto in_front = [&](double x0, double y0, double x1, double y1) {
    for (cv::Point2d c :
         {cv::Point2d(x0, y0), cv::Point2d(x1, y0), cv::Point2d(x1, y1), cv::Point2d(x0, y1)})
      if (W(h0, c) / w_mid < 0.25) return false;
    return true;
  };
  for (int i = 0; i < 12 && !in_front(-ex, -ey, core_w + ex, core_h + ey); ++i) {
    ex *= 0.8;
    ey *= 0.8;
  }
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
  if (area > kPlanePixels) {
    const double f = std::sqrt(kPlanePixels / area);
    kx *= f;
    ky *= f;
  }
  // At least a few pixels a stripe across and along.
  kx = std::max(kx, 8.0 / period0);
  ky = std::max(ky, 40.0 / core_h);
  const cv::Size plane_size(std::max(8, static_cast<int>(std::lround((x1 - x0) * kx))),
                            std::max(8, static_cast<int>(std::lround((y1 - y0) * ky))));
  if (static_cast<double>(plane_size.area()) > 2.0 * kPlanePixels) {
    out.reason = NoReading::kNoRow;
    return out;
  }
  const cv::Matx33d to_units(1.0 / kx, 0, x0, 0, 1.0 / ky, y0, 0, 0, 1);
  const cv::Matx33d to_photo =
      cv::Matx33d(1.0 / scale, 0, 0, 0, 1.0 / scale, 0, 0, 0, 1) * h0 * to_units;
  const Plane plane = Rectify(bgr, cv::Mat(to_photo), plane_size, work, scale);

  // 5. The profile across the stripes' middle, and the wave that fits it
  // over the bars found.
  auto px = [&](double ux) { return (ux - x0) * kx; };
  auto py = [&](double uy) { return (uy - y0) * ky; };
  const Columns mid = ColumnShares(plane, work.threshold, static_cast<int>(py(0.1 * core_h)),
                                   static_cast<int>(py(0.9 * core_h)));
  const Columns full =
      ColumnShares(plane, work.threshold, static_cast<int>(py(0.0)), static_cast<int>(py(core_h)));
  const Columns above = ColumnShares(plane, work.threshold, static_cast<int>(py(-0.3 * core_h)),
                                     static_cast<int>(py(-0.08 * core_h)));
  const Columns below = ColumnShares(plane, work.threshold, static_cast<int>(py(1.08 * core_h)),
                                     static_cast<int>(py(1.3 * core_h)));
  const double t0 = period0 * kx;
  const int lo = static_cast<int>(px(xs.front()) - 0.5 * t0);
  const int hi = static_cast<int>(px(xs.back()) + 0.5 * t0);
  const WaveFit fit = FitWave(mid.paint, lo, hi, 0.8 * t0, 1.25 * t0);
  out.period_fit = fit.score;
  if (fit.period <= 0.0) {
    out.reason = NoReading::kNoRow;
    return out;
  }
  const double T = fit.period, half = fit.duty * T / 2.0;
  auto centre = [&](int k) { return fit.phase + k * T; };
  auto index_of = [&](double x) { return static_cast<int>(std::lround((x - fit.phase) / T)); };
  const int k_first = index_of(px(xs.front()));
  const int k_last = index_of(px(xs.back()));

  struct Window {
    double paint, gap, visible, occluded, over;
  };
  auto window = [&](int k) {
    const double c = centre(k);
    Window w;
    w.paint = MeanInside(mid.paint, c - half, c + half);
    w.gap = 0.5 * (MeanInside(mid.paint, c - T + half, c - half) +
                   MeanInside(mid.paint, c + half, c + T - half));
    w.visible = Mean(full.valid, c - half, c + half);
    w.occluded = MeanInside(full.occluded, c - half, c + half);
    auto beyond = [&](const Columns& band) {
      const double s = MeanInside(band.paint, c - half, c + half);
      const double g = 0.5 * (MeanInside(band.paint, c - T + half, c - half) +
                              MeanInside(band.paint, c + half, c + T - half));
      return s - g;
    };
    w.over = std::max(beyond(above), beyond(below));
    return w;
  };
  std::vector<double> core_paint;
  for (int k = k_first; k <= k_last; ++k) core_paint.push_back(window(k).paint);
  const double usual = Median(core_paint);
  auto present = [&](const Window& w) {
    if (w.visible < 0.25) return false;
    if (options.kerb_rejection && w.over > 0.45) return false;
    return w.paint >= std::max(0.10, 0.3 * usual) && w.paint >= w.gap + 0.06;
  };
  int k_lo = k_first, k_hi = k_last;
  for (int dir : {-1, 1}) {
    int k = dir < 0 ? k_first : k_last;
    for (int n = 0; n < 6; ++n) {
      const int next = k + dir;
      const Window w = window(next);
      if (present(w)) {
        k = next;
        continue;
      }
      // A stripe hidden by a car or a person, with one seen beyond it.
      if (w.occluded > 0.3 && w.visible >= 0.25 && present(window(next + dir))) {
        k = next + dir;
        continue;
      }
      break;
    }
    (dir < 0 ? k_lo : k_hi) = k;
  }

  // 6. The stripes' rectangles in the plane, and the plane cut to them.
  const double top = py(0.0), bottom = py(core_h);
  const double left = centre(k_lo) - half - 0.5 * (T - 2 * half);
  const double right = centre(k_hi) + half + 0.5 * (T - 2 * half);
  const double margin = 0.1 * (bottom - top);
  const cv::Rect crop = cv::Rect(cv::Point(static_cast<int>(std::floor(left)),
                                           static_cast<int>(std::floor(top - margin))),
                                 cv::Point(static_cast<int>(std::ceil(right)),
                                           static_cast<int>(std::ceil(bottom + margin)))) &
                        cv::Rect(0, 0, plane_size.width, plane_size.height);
  std::vector<Stripe> stripes;
  for (int k = k_lo; k <= k_hi; ++k) {
    const Window w = window(k);
    Stripe s;
    s.rect = cv::Rect2d(centre(k) - half, top, 2 * half, bottom - top);
    s.cut_by_frame = w.visible < 0.97;
    s.hidden = w.occluded > 0.15;
    stripes.push_back(s);
  }
  double contrast = 0.0;
  const double share = PaintedShare(plane, T, &stripes, options.relative_wear, &contrast);
  for (Stripe& s : stripes) s.rect -= cv::Point2d(crop.x, crop.y);
  out.contrast = contrast;
  out.stripes = stripes;
  out.rectified_size = crop.size();
  for (cv::Point2d c : {cv::Point2d(crop.x, crop.y), cv::Point2d(crop.br().x, crop.y),
                        cv::Point2d(crop.br().x, crop.br().y), cv::Point2d(crop.x, crop.br().y)})
    out.quad.push_back(Apply(to_photo, c));
  for (const Stripe& s : stripes) {
    out.cut_stripes += s.cut_by_frame ? 1 : 0;
    out.hidden_stripes += s.hidden ? 1 : 0;
  }
  out.count = static_cast<int>(stripes.size()) + 1;
  out.wear_rate = std::clamp(100.0 * (1.0 - share), 0.0, 100.0);
  const int whole = static_cast<int>(stripes.size()) - out.cut_stripes;
  if (stripes.size() < 3) {
    out.reason = NoReading::kFewBars;
  } else if (contrast < 0.12) {
    out.reason = NoReading::kLowContrast;
  } else if (stripes.front().cut_by_frame && stripes.back().cut_by_frame && whole < 3) {
    out.reason = NoReading::kCutBothSides;
  } else {
    out.reason = NoReading::kNone;
  }
  return out;
}

// The working copy (BGR, gray, road level, ratio, mask, labels: about 30
// bytes a pixel) and the plane (colour, gray, road level, four masks: about
// 12 bytes a pixel), whichever photograph size.
double SecondReadingBytes(cv::Size photo) {
  const double work = std::min(static_cast<double>(photo.area()), kWorkPixels * 1.01);
  return 30.0 * work + 2.0 * 12.0 * kPlanePixels + 1.0e6;
}

}  // namespace cw::second
