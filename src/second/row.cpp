// The row: the bars that are the stripes of one crossing. Parallel stripes on
// the ground, seen in perspective, have long axes that meet in one vanishing
// point (at infinity when seen from straight above), centres on one line
// across the road, widths that change steadily along the row, and ends on
// two lines (the crossing's two edges). The best row is the largest set of
// bars that agrees with one such model, found from every pair of bars.
#include "second/steps.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace cw::second {
namespace {

using Vec3 = cv::Vec3d;

Vec3 LineThrough(cv::Point2d p, cv::Point2d dir) {
  const Vec3 a(p.x, p.y, 1.0), b(p.x + dir.x, p.y + dir.y, 1.0);
  Vec3 l = a.cross(b);
  const double n = std::hypot(l[0], l[1]);
  return n > 0 ? l / n : l;
}

cv::Point2d Meet(const Vec3& a, const Vec3& b) {
  const Vec3 p = a.cross(b);
  if (std::abs(p[2]) < 1e-12) return {p[0] * 1e12, p[1] * 1e12};
  return {p[0] / p[2], p[1] / p[2]};
}

double Dot(cv::Point2d a, cv::Point2d b) { return a.x * b.x + a.y * b.y; }
double Dist(cv::Point2d a, cv::Point2d b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The direction from `at` towards the vanishing point (homogeneous), along
// the bars (pointing down, as Bar::axis does).
cv::Point2d TowardVanishing(const cv::Point3d& v, cv::Point2d at, cv::Point2d axis) {
  cv::Point2d d;
  const double scale = std::max({std::abs(v.x), std::abs(v.y), 1.0});
  if (std::abs(v.z) * 1e5 < scale) {
    d = {v.x, v.y};
  } else {
    d = cv::Point2d(v.x / v.z, v.y / v.z) - at;
  }
  const double n = std::hypot(d.x, d.y);
  if (n <= 0) return axis;
  d /= n;
  return Dot(d, axis) < 0 ? -d : d;
}

// The angle between a bar's axis and the direction to the vanishing point it
// should point at, in degrees.
double AxisError(const Bar& b, const cv::Point3d& v) {
  const cv::Point2d d = TowardVanishing(v, b.centre, b.axis);
  return std::acos(std::clamp(std::abs(Dot(d, b.axis)), 0.0, 1.0)) * 180.0 / CV_PI;
}

// How far the axis of a short, fat bar may stray: its own uncertainty.
double AxisTolerance(const Bar& b) { return 2.0 + 12.0 * std::min(1.0, b.width / b.length); }

struct Model {
  cv::Point3d vanishing;
  cv::Point2d origin, dir;  // the row's line through the centres
  double length = 0.0;      // a typical bar length
};

// The bars that agree with the model, at most one of each piece of paint
// (the one whose axis points best at the vanishing point).
std::vector<int> Inliers(const std::vector<Bar>& bars, const Model& m) {
  std::vector<int> in;
  std::vector<double> error;
  const cv::Point2d normal(-m.dir.y, m.dir.x);
  for (int k = 0; k < static_cast<int>(bars.size()); ++k) {
    const Bar& b = bars[static_cast<std::size_t>(k)];
    const double off = std::abs(Dot(b.centre - m.origin, normal));
    if (off > 0.3 * std::max(b.length, m.length)) continue;
    if (b.length < 0.25 * m.length || b.length > 4.0 * m.length) continue;
    const double e = AxisError(b, m.vanishing);
    if (e > AxisTolerance(b)) continue;
    bool replaced = false, worse = false;
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (bars[static_cast<std::size_t>(in[i])].id != b.id) continue;
      if (e < error[i]) {
        in[i] = k;
        error[i] = e;
        replaced = true;
      } else {
        worse = true;
      }
    }
    if (!replaced && !worse) {
      in.push_back(k);
      error.push_back(e);
    }
  }
  return in;
}

// A row's weight: its bars' sizes, a bar that looks shorter than it is wide
// (a stripe seen at a low angle, or a piece of a worn one) weighing less.
double Score(const std::vector<Bar>& bars, const std::vector<int>& in) {
  double s = 0.0;
  for (int k : in) {
    const Bar& b = bars[static_cast<std::size_t>(k)];
    s += std::sqrt(b.area) * std::min(1.0, b.length / (1.2 * b.width));
  }
  return s;
}

// The line through points, by total least squares: a point and a unit direction.
void FitLine(const std::vector<cv::Point2d>& pts, cv::Point2d* origin, cv::Point2d* dir) {
  cv::Point2d c(0, 0);
  for (const auto& p : pts) c += p;
  c /= static_cast<double>(pts.size());
  double sxx = 0, sxy = 0, syy = 0;
  for (const auto& p : pts) {
    const cv::Point2d d = p - c;
    sxx += d.x * d.x;
    sxy += d.x * d.y;
    syy += d.y * d.y;
  }
  const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
  *origin = c;
  *dir = {std::cos(angle), std::sin(angle)};
  if (dir->x < 0) *dir = -*dir;
}

// The line through the bars' ends on one side (top or bottom), robust to a
// few worn or overlong bars: refitted without the ends far from it.
Vec3 EndLine(const std::vector<Bar>& bars, bool top, double tolerance) {
  std::vector<cv::Point2d> pts;
  for (const Bar& b : bars) pts.push_back(top ? b.top() : b.bottom());
  std::vector<cv::Point2d> use = pts;
  cv::Point2d o, d;
  for (int round = 0; round < 3; ++round) {
    FitLine(use, &o, &d);
    const cv::Point2d n(-d.y, d.x);
    std::vector<double> res;
    for (const auto& p : pts) res.push_back(std::abs(Dot(p - o, n)));
    std::vector<double> sorted = res;
    std::sort(sorted.begin(), sorted.end());
    const double cut = std::max(tolerance, 2.5 * sorted[sorted.size() / 2]);
    std::vector<cv::Point2d> next;
    for (std::size_t i = 0; i < pts.size(); ++i)
      if (res[i] <= cut) next.push_back(pts[i]);
    if (next.size() < 2 || next.size() == use.size()) break;
    use = next;
  }
  return LineThrough(o, d);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace

cv::Point3d VanishingPoint(const std::vector<Bar>& bars) {
  cv::Matx33d a = cv::Matx33d::zeros();
  for (const Bar& b : bars) {
    const Vec3 l = LineThrough(b.centre, b.axis);
    const double w = b.length / std::max(b.width, 1.0);
    a += w * (cv::Matx31d(l[0], l[1], l[2]) * cv::Matx13d(l[0], l[1], l[2]));
  }
  cv::Mat values, vectors;
  cv::eigen(cv::Mat(a), values, vectors);
  return {vectors.at<double>(2, 0), vectors.at<double>(2, 1), vectors.at<double>(2, 2)};
}

bool GroupRow(const std::vector<Bar>& all, cv::Size image, const SecondOptions& options, Row* row) {
  std::vector<Bar> bars = all;
  std::sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.area > b.area; });
  if (bars.size() > 150) bars.resize(150);
  const double diag = std::hypot(image.width, image.height);

  // Parallel in the picture: the vanishing point at infinity along the mean axis.
  auto parallel = [](const std::vector<Bar>& bs) {
    cv::Point2d s(0, 0);
    for (const Bar& b : bs) s += b.axis * b.length;
    return cv::Point3d(s.x, s.y, 0.0);
  };

  std::vector<int> best;
  double best_score = 0.0;
  Model best_model;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    for (std::size_t j = i + 1; j < bars.size(); ++j) {
      const Bar& a = bars[i];
      const Bar& b = bars[j];
      if (a.id == b.id) continue;
      if (a.width > 3 * b.width || b.width > 3 * a.width) continue;
      if (a.length > 4 * b.length || b.length > 4 * a.length) continue;
      cv::Point2d u = b.centre - a.centre;
      const double dist = std::hypot(u.x, u.y);
      if (dist < 1.2 * std::min(a.width, b.width)) continue;
      u /= dist;
      if (std::abs(Dot(u, a.axis)) > 0.85 || std::abs(Dot(u, b.axis)) > 0.85) continue;
      Model m;
      m.origin = a.centre;
      m.dir = u.x < 0 ? -u : u;
      m.length = 0.5 * (a.length + b.length);
      if (options.perspective_grouping) {
        const cv::Point2d v = Meet(LineThrough(a.centre, a.axis), LineThrough(b.centre, b.axis));
        // The axes meet beyond the bars' ends, never between them.
        if (std::hypot(v.x - a.centre.x, v.y - a.centre.y) < 1.5 * m.length) continue;
        const Vec3 h = LineThrough(a.centre, a.axis).cross(LineThrough(b.centre, b.axis));
        m.vanishing = {h[0], h[1], h[2]};
        // Stripes on the ground recede towards the horizon: their axes meet
        // above them (or not at all, seen from straight above).
        const bool finite = std::abs(h[2]) * 1e4 > std::hypot(h[0], h[1]);
        if (v.y > std::min(a.top().y, b.top().y) && finite) continue;
        // A stripe looks shorter than it is wide only when the ground is
        // seen at a low angle, and then the horizon is near: seen from
        // above, short wide pieces side by side are a dashed line.
        const double reach = finite ? Dist(v, 0.5 * (a.centre + b.centre)) : 1e300;
        if (reach > 8.0 * 0.5 * (a.width + b.width) &&
            (a.length < 1.2 * a.width || b.length < 1.2 * b.width))
          continue;
      } else {
        if (std::abs(Dot(a.axis, b.axis)) < std::cos(5.0 * CV_PI / 180.0)) continue;
        if (a.length < 1.2 * a.width || b.length < 1.2 * b.width) continue;
        m.vanishing = parallel({a, b});
      }
      std::vector<int> in = Inliers(bars, m);
      const double score = Score(bars, in);
      if (in.size() >= 2 && score > best_score) {
        best = in;
        best_score = score;
        best_model = m;
      }
    }
  }
  if (best.size() < 2) return false;

  // Refine the model on its bars and take them again.
  for (int round = 0; round < 2; ++round) {
    std::vector<Bar> in;
    std::vector<cv::Point2d> centres;
    for (int k : best) {
      in.push_back(bars[static_cast<std::size_t>(k)]);
      centres.push_back(bars[static_cast<std::size_t>(k)].centre);
    }
    if (in.size() < 3) break;
    Model m = best_model;
    m.vanishing = options.perspective_grouping ? VanishingPoint(in) : parallel(in);
    FitLine(centres, &m.origin, &m.dir);
    std::vector<double> lengths;
    for (const Bar& b : in) lengths.push_back(b.length);
    m.length = Median(lengths);
    // The refined model may drop a bar the pair let in: keep it while it
    // still holds most of the bars.
    std::vector<int> again = Inliers(bars, m);
    if (again.size() < 3 || Score(bars, again) < 0.7 * best_score) break;
    best = again;
    best_score = Score(bars, again);
    best_model = m;
  }

  // The same test as for the pairs, on the refined model.
  {
    std::vector<double> aspects, widths;
    for (int k : best) {
      aspects.push_back(bars[static_cast<std::size_t>(k)].length /
                        bars[static_cast<std::size_t>(k)].width);
      widths.push_back(bars[static_cast<std::size_t>(k)].width);
    }
    const cv::Point3d& v = best_model.vanishing;
    const bool finite = std::abs(v.z) * 1e4 > std::hypot(v.x, v.y);
    const double reach =
        finite ? Dist(cv::Point2d(v.x / v.z, v.y / v.z), best_model.origin) : 1e300;
    if (Median(aspects) < 1.2 && reach > 8.0 * Median(widths)) return false;
  }

  // Along the row, left to right.
  const Model& m = best_model;
  std::vector<Bar> in;
  for (int k : best) in.push_back(bars[static_cast<std::size_t>(k)]);
  auto along = [&](const Bar& b) { return Dot(b.centre - m.origin, m.dir); };
  std::sort(in.begin(), in.end(), [&](const Bar& a, const Bar& b) { return along(a) < along(b); });
  // Two pieces of one stripe: keep the larger.
  for (std::size_t i = 1; i < in.size();) {
    const double gap = along(in[i]) - along(in[i - 1]);
    if (gap < 0.6 * std::min(in[i].width, in[i - 1].width)) {
      in.erase(in.begin() + static_cast<long>(in[i].area > in[i - 1].area ? i - 1 : i));
    } else {
      ++i;
    }
  }
  if (in.size() < 2) return false;
  // Even spacing: cut the row where two neighbours stand much further apart
  // than is usual, and keep the longest piece.
  {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < in.size(); ++i) gaps.push_back(along(in[i]) - along(in[i - 1]));
    const double usual = Median(gaps);
    std::size_t start = 0, best_start = 0, best_len = 0;
    for (std::size_t i = 1; i <= in.size(); ++i) {
      // A step of two or three usual ones is a worn-away stripe or two
      // between; anything else ends the row.
      const auto missing = [&](double g) {
        const double k = std::round(g / usual);
        return k >= 2 && k <= 3 && std::abs(g - k * usual) < 0.2 * usual;
      };
      if (i == in.size() || (gaps[i - 1] > 1.6 * usual && !missing(gaps[i - 1]))) {
        if (i - start > best_len) {
          best_len = i - start;
          best_start = start;
        }
        start = i;
      }
    }
    in = std::vector<Bar>(in.begin() + static_cast<long>(best_start),
                          in.begin() + static_cast<long>(best_start + best_len));
  }
  // Widths change steadily along the row: leave out the bars far off a
  // straight fit of width against position.
  if (options.perspective_grouping && in.size() >= 4) {
    double st = 0, sw = 0, stt = 0, stw = 0;
    for (const Bar& b : in) {
      const double t = along(b);
      st += t;
      sw += b.width;
      stt += t * t;
      stw += t * b.width;
    }
    const double n = static_cast<double>(in.size());
    const double den = n * stt - st * st;
    const double slope = den != 0 ? (n * stw - st * sw) / den : 0.0;
    const double icpt = (sw - slope * st) / n;
    std::vector<Bar> kept;
    for (const Bar& b : in) {
      const double fit = icpt + slope * along(b);
      if (std::abs(b.width - fit) <= 0.45 * std::max(fit, 1.0)) kept.push_back(b);
    }
    if (kept.size() >= 3) in = kept;
  }
  // Two bars are enough to look for more stripes beside them.
  if (in.size() < 2) {
    row->bars = in;
    return false;
  }

  // The crossing's two edges: the lines through the bars' ends.
  std::vector<double> lengths;
  for (const Bar& b : in) lengths.push_back(b.length);
  const double typical = Median(lengths);
  Vec3 top = EndLine(in, true, 0.08 * typical);
  Vec3 bottom = EndLine(in, false, 0.08 * typical);
  if (options.kerb_rejection) {
    // A kerb or a lane line beside the row runs on past both edges: a bar
    // that overshoots an edge by much is not a stripe.
    std::vector<Bar> kept;
    for (const Bar& b : in) {
      const Vec3 axis = LineThrough(b.centre, b.axis);
      const cv::Point2d t = Meet(axis, top), u = Meet(axis, bottom);
      const double over_top = Dot(t - b.top(), b.axis);        // > 0: the bar starts above
      const double over_bottom = Dot(b.bottom() - u, b.axis);  // > 0: the bar ends below
      if (over_top > 0.25 * typical || over_bottom > 0.25 * typical) continue;
      kept.push_back(b);
    }
    if (kept.size() < 2) {
      row->bars = kept;
      return false;
    }
    if (kept.size() != in.size()) {
      in = kept;
      top = EndLine(in, true, 0.08 * typical);
      bottom = EndLine(in, false, 0.08 * typical);
    }
  }
  // Bars the picture's edge cuts are members of the row, but their shape
  // is not all seen: the row's geometry comes from the whole ones (the
  // cut ones are found again beside them, as stripes cut by the frame).
  // Only the bars at the row's two ends matter here: one the frame cuts
  // at its long side has a false width and centre (a bar cut at its end,
  // as the stripes nearest the camera often are, keeps its axis).
  std::vector<Bar> whole = in;
  const bool cut_left = in.front().at_frame, cut_right = in.back().at_frame;
  while (!whole.empty() && whole.front().at_frame) whole.erase(whole.begin());
  while (!whole.empty() && whole.back().at_frame) whole.pop_back();
  if (whole.size() < 2) {
    row->bars = in;
    row->cut_both_sides = cut_left && cut_right;
    return false;
  }
  if (whole.size() != in.size()) {
    in = whole;
    top = EndLine(in, true, 0.08 * typical);
    bottom = EndLine(in, false, 0.08 * typical);
  }
  std::vector<Bar> used = in;
  row->score = 0.0;
  for (const Bar& b : used)
    row->score += std::sqrt(b.area) * std::min(1.0, b.length / (1.2 * b.width));
  row->vanishing = options.perspective_grouping ? VanishingPoint(used) : parallel(used);
  row->bars = used;
  // The sides: through the outer long edges of the first and the last bar,
  // towards the vanishing point.
  const Bar& first = used.front();
  const Bar& last = used.back();
  auto side = [&](const Bar& b, double sign) {
    const cv::Point2d d = TowardVanishing(row->vanishing, b.centre, b.axis);
    cv::Point2d n(-d.y, d.x);
    if (Dot(n, m.dir) < 0) n = -n;
    return LineThrough(b.centre + n * (sign * b.width / 2.0), d);
  };
  const Vec3 left = side(first, -1.0), right = side(last, 1.0);
  row->quad = {Meet(top, left), Meet(top, right), Meet(bottom, right), Meet(bottom, left)};
  for (const auto& p : row->quad) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > 4 * diag ||
        std::abs(p.y) > 4 * diag)
      return false;
  }
  return true;
}

}  // namespace cw::second
