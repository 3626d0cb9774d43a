// The ground seen from the road: where the lines along the road meet (the
// stripes, their worn pieces, lane lines, kerbs and the road's edges all run
// along it), and the ground resampled so that those lines stand upright and
// parallel and the depth is even. In that view a crossing seen at eye level
// looks as it does from above: upright bars of one width, evenly spaced.
#include "second/steps.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace cw::second {
namespace {

struct Segment {
  cv::Point2d mid, dir;  // dir: unit, pointing down
  double length = 0.0;
};

// The largest roll looked for, in degrees: a camera held by hand or fixed
// in a car is seldom turned further about its axis.
constexpr double kRollSearchDegrees = 10.0;

// How far, in degrees, a segment may point away from a vanishing point and
// still vote for it (the vote falls off linearly to nothing there).
constexpr double kVoteDegrees = 2.0;

double Vote(const std::vector<Segment>& segments, cv::Point2d v, double below) {
  const double cos_limit = std::cos(kVoteDegrees * CV_PI / 180.0);
  double s = 0.0;
  for (const Segment& g : segments) {
    if (g.mid.y < v.y + below) continue;
    cv::Point2d to = g.mid - v;
    const double n = std::hypot(to.x, to.y);
    if (n <= 0) continue;
    to /= n;
    const double c = std::abs(to.x * g.dir.x + to.y * g.dir.y);
    if (c <= cos_limit) continue;
    const double angle = std::acos(std::min(1.0, c)) * 180.0 / CV_PI;
    s += g.length * (1.0 - angle / kVoteDegrees);
  }
  return s;
}

// The picture's straight segments, the longest first (at most 2000).
std::vector<Segment> Segments(const cv::Mat& gray) {
  const int side = std::min(gray.cols, gray.rows);
  cv::Mat edges;
  cv::Canny(gray, edges, 40, 120);
  std::vector<cv::Vec4i> lines;
  cv::HoughLinesP(edges, lines, 1.0, CV_PI / 180.0, std::max(20, side / 25), side / 25.0,
                  side / 150.0);
  std::vector<Segment> segments;
  for (const cv::Vec4i& l : lines) {
    Segment g;
    const cv::Point2d a(l[0], l[1]), b(l[2], l[3]);
    g.mid = 0.5 * (a + b);
    cv::Point2d d = b - a;
    g.length = std::hypot(d.x, d.y);
    if (g.length <= 0) continue;
    d /= g.length;
    if (d.y < 0) d = -d;
    g.dir = d;
    segments.push_back(g);
  }
  std::sort(segments.begin(), segments.end(),
            [](const Segment& a, const Segment& b) { return a.length > b.length; });
  if (segments.size() > 2000) segments.resize(2000);
  return segments;
}

double RollFrom(const std::vector<Segment>& segments, cv::Point2d v, cv::Size size) {
  // Lines upright in the world (the edges of buildings, poles, windows)
  // above the horizon: near-upright segments that do not point at the
  // road's vanishing point. They meet in one point far below (a camera
  // looking down) or above; the line from the picture's centre to it is
  // upright in a picture held level.
  const double h = size.height;
  const cv::Point2d centre(0.5 * size.width, 0.5 * size.height);
  std::vector<Segment> upright;
  for (const Segment& g : segments) {
    if (std::abs(g.dir.x) > std::sin(kRollSearchDegrees * CV_PI / 180.0)) continue;
    if (g.mid.y > v.y - 0.02 * h) continue;
    cv::Point2d to = g.mid - v;
    const double n = std::hypot(to.x, to.y);
    if (n > 0 && std::abs(to.x * g.dir.x + to.y * g.dir.y) / n > std::cos(3.0 * CV_PI / 180.0))
      continue;
    upright.push_back(g);
  }
  if (upright.size() < 6) return 0.0;
  // The meeting point: least squares over the segments' lines (weighed by
  // length, in units of the picture's height), three times, each time
  // without the segments the last one found pointing more than two degrees
  // away from it.
  std::vector<bool> use(upright.size(), true);
  cv::Vec3d meet(0, 1, 0);
  for (int round = 0; round < 3; ++round) {
    cv::Matx33d a = cv::Matx33d::zeros();
    double total = 0.0;
    for (std::size_t i = 0; i < upright.size(); ++i) {
      if (!use[i]) continue;
      const Segment& g = upright[i];
      const cv::Point2d m = (g.mid - centre) / h;
      const cv::Vec3d l(g.dir.y, -g.dir.x, -(g.dir.y * m.x - g.dir.x * m.y));
      a += g.length * (l * l.t());
      total += g.length;
    }
    if (total <= 0) return 0.0;
    cv::Matx31d values;
    cv::Matx33d vectors;
    cv::eigen(a, values, vectors);
    meet = cv::Vec3d(vectors(2, 0), vectors(2, 1), vectors(2, 2));
    std::size_t kept = 0;
    for (std::size_t i = 0; i < upright.size(); ++i) {
      const Segment& g = upright[i];
      const cv::Point2d m = (g.mid - centre) / h;
      // The direction from the segment to the meeting point.
      cv::Point2d to(meet[0] - m.x * meet[2], meet[1] - m.y * meet[2]);
      const double n = std::hypot(to.x, to.y);
      use[i] =
          n > 0 && std::abs(to.x * g.dir.x + to.y * g.dir.y) / n > std::cos(2.0 * CV_PI / 180.0);
      kept += use[i] ? 1 : 0;
    }
    if (kept < 6) return 0.0;
  }
  // From the centre towards the meeting point, pointing down.
  cv::Point2d down(meet[0], meet[1]);
  if (down.y < 0) down = -down;
  const double roll = std::atan2(down.x, down.y) * 180.0 / CV_PI;
  return std::abs(roll) <= kRollSearchDegrees ? roll : 0.0;
}

}  // namespace

double PictureRoll(const cv::Mat& gray, cv::Point2d vanishing) {
  return RollFrom(Segments(gray), vanishing, gray.size());
}

bool RoadVanishing(const cv::Mat& gray, cv::Point2d* vanishing, double* strength,
                   double* roll_deg) {
  const int w = gray.cols, h = gray.rows;
  const std::vector<Segment> all = Segments(gray);
  std::vector<Segment> segments;
  // Lines across the picture say nothing of where lines along the road meet.
  for (const Segment& g : all)
    if (std::abs(g.dir.y) >= std::sin(10.0 * CV_PI / 180.0)) segments.push_back(g);
  if (segments.size() < 4) return false;
  if (segments.size() > 400) segments.resize(400);
  double total = 0.0;
  for (const Segment& g : segments) total += g.length;
  if (total <= 0) return false;
  // A coarse search over the region where the road's vanishing point lies
  // in a photograph taken standing or driving, then a finer one around the best.
  const double below = 0.02 * h;
  const double x0 = -0.5 * w, x1 = 1.5 * w, y0 = -0.4 * h, y1 = 0.7 * h;
  const int nx = 60, ny = 51;
  double best = 0.0;
  cv::Point2d at;
  int bi = -1, bj = -1;
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      const cv::Point2d v(x0 + (x1 - x0) * i / (nx - 1), y0 + (y1 - y0) * j / (ny - 1));
      const double s = Vote(segments, v, below);
      if (s > best) {
        best = s;
        at = v;
        bi = i;
        bj = j;
      }
    }
  }
  if (bi < 0) return false;
  // On the search's border: the lines meet further out (seen from above they
  // hardly meet at all).
  if (bi == 0 || bi == nx - 1 || bj == 0 || bj == ny - 1) return false;
  const double sx = (x1 - x0) / (nx - 1), sy = (y1 - y0) / (ny - 1);
  for (int round = 0; round < 3; ++round) {
    const cv::Point2d c = at;
    for (int j = -5; j <= 5; ++j) {
      for (int i = -5; i <= 5; ++i) {
        const cv::Point2d v(c.x + sx * i / 5.0, c.y + sy * j / 5.0);
        const double s = Vote(segments, v, below);
        if (s > best) {
          best = s;
          at = v;
        }
      }
    }
  }
  *vanishing = at;
  *strength = best / total;
  if (roll_deg != nullptr) *roll_deg = RollFrom(all, at, gray.size());
  return true;
}

bool GroundView(const cv::Mat& bgr, cv::Point2d v, double roll_deg, double max_pixels,
                Ground* ground) {
  const double w = bgr.cols, h = bgr.rows;
  const double depth_near = h - v.y;  // the bottom row's distance below the vanishing point
  if (depth_near < 0.1 * h) return false;
  // The far limit: where the ground is ten times as far as at the bottom row.
  const double d_min = std::max(0.1 * depth_near, 0.03 * h);
  if (v.y + d_min >= h - 8) return false;
  // A guess of the focal length in pixels (a phone's wide lens): it sets the
  // depth's scale against the width's, nothing more.
  const double f = 0.8 * std::max(w, h);
  // The width: the picture's at a quarter of the bottom row's distance.
  const double d_ref = std::max(d_min, 0.25 * depth_near);
  const double u_lo = (0.0 - v.x) / d_ref, u_hi = (w - v.x) / d_ref;
  const double z_lo = f / depth_near, z_hi = f / d_min;
  const double area = (u_hi - u_lo) * (z_hi - z_lo);
  if (!(area > 0)) return false;
  const double p = std::sqrt(area / max_pixels);
  const cv::Size size(std::max(16, static_cast<int>((u_hi - u_lo) / p)),
                      std::max(16, static_cast<int>((z_hi - z_lo) / p)));
  // Plane (P, Q) -> picture: u = u_lo + p P, 1/d = 1/d_min - Q p / f,
  // x = v.x + u d, y = v.y + d.
  const double a = 1.0 / d_min, b = p / f;
  ground->to_image = cv::Matx33d(p, -v.x * b, v.x * a + u_lo, 0, -v.y * b, v.y * a + 1.0, 0, -b, a);
  // A picture turned about the camera's axis: the same view of the picture
  // turned back about the vanishing point.
  if (roll_deg != 0.0) {
    const double t = -roll_deg * CV_PI / 180.0;
    const cv::Matx33d turn(std::cos(t), -std::sin(t), v.x - std::cos(t) * v.x + std::sin(t) * v.y,
                           std::sin(t), std::cos(t), v.y - std::sin(t) * v.x - std::cos(t) * v.y, 0,
                           0, 1);
    ground->to_image = turn * ground->to_image;
  }
  ground->size = size;
  cv::warpPerspective(bgr, ground->bgr, cv::Mat(ground->to_image), size,
                      cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
  ground->valid.create(size, CV_8U);
  const cv::Matx33d& m = ground->to_image;
  for (int y = 0; y < size.height; ++y) {
    auto* o = ground->valid.ptr<std::uint8_t>(y);
    for (int x = 0; x < size.width; ++x) {
      const double z = m(2, 0) * x + m(2, 1) * y + m(2, 2);
      const double px = (m(0, 0) * x + m(0, 1) * y + m(0, 2)) / z;
      const double py = (m(1, 0) * x + m(1, 1) * y + m(1, 2)) / z;
      o[x] = (z > 0 && px >= 0 && py >= 0 && px <= w - 1 && py <= h - 1) ? 255 : 0;
    }
  }
  // Outside the picture: the ground's usual grey, so that the road level
  // there is the road's and the picture's edge makes no paint.
  cv::Scalar grey = cv::mean(ground->bgr, ground->valid);
  ground->bgr.setTo(grey, ~ground->valid);
  return true;
}

}  // namespace cw::second

namespace cw::second {

namespace {

// The road beside each pixel of a ground view: an opening along the row with
// a line longer than a few stripes are wide, which takes the stripes away and
// keeps the wide bright areas (sunlit asphalt, a pavement) and the shadows as
// they are.
cv::Mat ViewRoad(const cv::Mat& gray) {
  const int k = std::max(9, gray.cols / 8) | 1;
  cv::Mat road;
  cv::morphologyEx(gray, road, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {k, 1}));
  return road;
}

}  // namespace

PaintImage GroundPaint(const Ground& ground) {
  PaintImage out;
  cv::Mat& gray = out.gray;
  cv::cvtColor(ground.bgr, gray, cv::COLOR_BGR2GRAY);
  cv::Mat g32, r32;
  gray.convertTo(g32, CV_32F);
  ViewRoad(gray).convertTo(r32, CV_32F);
  out.road = cv::max(r32, 1.0f);
  cv::Mat& ratio = out.ratio;
  cv::divide(g32, cv::max(r32, 8.0f), ratio);
  // The threshold: Otsu's split of the ratios above the road, within bounds.
  std::vector<double> hist(128, 0.0);
  for (int y = 0; y < ratio.rows; ++y) {
    const auto* r = ratio.ptr<float>(y);
    const auto* v = ground.valid.ptr<std::uint8_t>(y);
    for (int x = 0; x < ratio.cols; ++x) {
      if (!v[x]) continue;
      const int bin = static_cast<int>((r[x] - 1.0f) * 64.0f);
      if (bin >= 0) hist[static_cast<std::size_t>(std::min(bin, 127))] += 1.0;
    }
  }
  const int at = OtsuBin(hist);
  const double threshold = std::clamp(1.0 + (at + 0.5) / 64.0, 1.12, 1.5);
  cv::Mat inside;
  cv::erode(ground.valid, inside, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
  out.threshold = threshold;
  out.shown = ground.valid;
  out.paint = cv::Mat(gray.size(), CV_8U, cv::Scalar(0));
  cv::Mat& paint = out.paint;
  for (int y = 0; y < gray.rows; ++y) {
    const auto* c = ground.bgr.ptr<cv::Vec3b>(y);
    const auto* r = ratio.ptr<float>(y);
    const auto* v = inside.ptr<std::uint8_t>(y);
    auto* m = paint.ptr<std::uint8_t>(y);
    for (int x = 0; x < gray.cols; ++x) {
      const int hi = std::max({c[x][0], c[x][1], c[x][2]});
      const int lo = std::min({c[x][0], c[x][1], c[x][2]});
      const bool grey = (hi - lo) * 100 < 30 * std::max(hi, 1);
      m[x] = (v[x] && grey && r[x] > threshold) ? 255 : 0;
    }
  }
  return out;
}

}  // namespace cw::second

namespace cw::second {
namespace {

// A run of paint along a scan line: [a, b) in view columns.
struct Run {
  double a = 0.0, b = 0.0;
  double centre() const { return 0.5 * (a + b); }
  double width() const { return b - a; }
};

// The longest chain of runs of like width at like steps (a step of two or
// three may skip a worn-away stripe): first and last index, inclusive, and
// the usual step.
struct Chain {
  int first = 0, last = -1;
  int stripes = 0;  // runs in the chain
  double step = 0.0;
};

Chain LongestChain(const std::vector<Run>& runs) {
  Chain best;
  const int n = static_cast<int>(runs.size());
  for (int i = 0; i + 1 < n; ++i) {
    for (int j = i + 1; j < std::min(n, i + 3); ++j) {
      const double step =
          runs[static_cast<std::size_t>(j)].centre() - runs[static_cast<std::size_t>(i)].centre();
      const double w0 = runs[static_cast<std::size_t>(i)].width();
      if (step < 1.3 * w0) continue;
      Chain c;
      c.first = i;
      c.last = j;
      c.stripes = 2;
      c.step = step;
      int at = j;
      double wsum = w0 + runs[static_cast<std::size_t>(j)].width();
      for (;;) {
        int next = -1;
        const double x = runs[static_cast<std::size_t>(at)].centre();
        for (int k = at + 1; k < n; ++k) {
          const double d = runs[static_cast<std::size_t>(k)].centre() - x;
          if (d > 3.3 * c.step) break;
          const double m = std::round(d / c.step);
          if (m < 1 || m > 3 || std::abs(d - m * c.step) > 0.22 * c.step) continue;
          const double w = runs[static_cast<std::size_t>(k)].width();
          const double usual = wsum / c.stripes;
          if (w < 0.4 * usual || w > 2.0 * usual) continue;
          next = k;
          break;
        }
        if (next < 0) break;
        wsum += runs[static_cast<std::size_t>(next)].width();
        at = next;
        c.last = next;
        ++c.stripes;
      }
      if (c.stripes > best.stripes) best = c;
    }
  }
  return best;
}

}  // namespace

namespace {

struct Candidate {
  double slope = 0.0, y = 0.0;  // the band's middle line: y + slope (x - w/2)
  std::vector<Run> runs;
  double score = 0.0;
  double top = 0.0, bottom = 0.0;  // the ends, as y at the view's middle column
};

// The rows of a ground view's paint: the search along scan lines, the check
// of each chain against the stripes' common ends, and the row made of one.
class ViewRows {
 public:
  explicit ViewRows(const PaintImage& view) : w(view.paint.cols), h(view.paint.rows) {
    view.paint.convertTo(unit, CV_32F, 1.0 / 255.0);
    if (view.shown.empty()) {
      shown = cv::Mat(view.paint.size(), CV_32F, cv::Scalar(1.0));
    } else {
      view.shown.convertTo(shown, CV_32F, 1.0 / 255.0);
    }
    cv::boxFilter(unit, along, CV_32F, cv::Size(1, std::max(3, h / 60) | 1));
  }

  // Chains of runs along scan lines at a few slants, the best first.
  std::vector<Candidate> Search() const;
  // The stripes of a crossing are all as long as each other, and their ends
  // lie on two lines along the band: each run's extent up and down its own
  // columns; runs far off the common ends (a lane line, a kerb, a
  // pavement's edge) leave the chain, which is then scored again.
  void Check(Candidate* candidate) const;
  // The row of a checked chain, walked outwards over the stripes beside it.
  bool Finish(const Candidate& c, Row* out) const;

  const int w, h;

 private:
  // A run's extent up and down its own columns from the row `y_mid`.
  void Extent(const Run& r, double y_mid, double* top, double* bottom) const;

  cv::Mat unit, shown, along;
};

std::vector<Candidate> ViewRows::Search() const {
  // The band heights tried, and the spacing of the bands' middles.
  const std::vector<int> heights = {std::max(6, h / 16), std::max(8, h / 10), std::max(10, h / 6)};
  const int step = std::max(2, h / 80);
  std::vector<Candidate> found;
  // Per slant: the paint and the shown pixels summed down each column of the
  // view sheared so that lines of that slant run straight across.
  const int pad = static_cast<int>(std::ceil(0.6 * w / 2.0)) + 1;
  const int rows = h + 2 * pad;
  std::vector<double> paint_sum(static_cast<std::size_t>((rows + 1) * w));
  std::vector<double> shown_sum(static_cast<std::size_t>((rows + 1) * w));
  auto at = [w = w](std::vector<double>& v, int r, int x) -> double& {
    return v[static_cast<std::size_t>(r * w + x)];
  };
  for (int si = -6; si <= 6; ++si) {
    const double slope = 0.1 * si;
    for (int x = 0; x < w; ++x) {
      at(paint_sum, 0, x) = 0.0;
      at(shown_sum, 0, x) = 0.0;
      const double off = slope * (x - 0.5 * w);
      for (int r = 0; r < rows; ++r) {
        const int y = static_cast<int>(std::lround(r - pad + off));
        const bool in = y >= 0 && y < h;
        at(paint_sum, r + 1, x) = at(paint_sum, r, x) + (in ? unit.at<float>(y, x) : 0.0f);
        at(shown_sum, r + 1, x) = at(shown_sum, r, x) + (in ? shown.at<float>(y, x) : 0.0f);
      }
    }
    std::vector<double> profile(static_cast<std::size_t>(w));
    for (int band : heights) {
      for (int r0 = 0; r0 + band <= rows; r0 += step) {
        // The paint's share across the band, column by column (a column
        // mostly outside the photograph has none).
        std::vector<double> sorted;
        for (int x = 0; x < w; ++x) {
          const double n = at(shown_sum, r0 + band, x) - at(shown_sum, r0, x);
          const double p = at(paint_sum, r0 + band, x) - at(paint_sum, r0, x);
          profile[static_cast<std::size_t>(x)] = n >= 0.5 * band ? p / n : 0.0;
          if (n >= 0.5 * band) sorted.push_back(profile[static_cast<std::size_t>(x)]);
        }
        if (sorted.size() < 16) continue;
        std::sort(sorted.begin(), sorted.end());
        const double high = sorted[sorted.size() * 95 / 100];
        if (high < 0.15) continue;
        const double cut = 0.45 * high;
        std::vector<Run> runs;
        int start = -1;
        for (int x = 0; x <= w; ++x) {
          const bool on = x < w && profile[static_cast<std::size_t>(x)] > cut;
          if (on && start < 0) start = x;
          if (!on && start >= 0) {
            if (x - start >= 2)
              runs.push_back({static_cast<double>(start), static_cast<double>(x)});
            start = -1;
          }
        }
        // A crossing shows a few dozen stripes at most: more runs are
        // texture (gravel, leaves), and would only cost time.
        if (runs.size() < 3 || runs.size() > 80) continue;
        const Chain chain = LongestChain(runs);
        if (chain.stripes < 3) continue;
        Candidate c;
        c.slope = slope;
        c.y = r0 - pad + band / 2.0;
        for (int k = chain.first; k <= chain.last; ++k) {
          const Run& r = runs[static_cast<std::size_t>(k)];
          if (!c.runs.empty()) {
            const double d = r.centre() - c.runs.back().centre();
            const double m = std::round(d / chain.step);
            if (m < 1 || std::abs(d - m * chain.step) > 0.22 * chain.step) continue;
          }
          c.runs.push_back(r);
        }
        if (c.runs.size() < 3) continue;
        // The contrast of the runs against the gaps between them.
        double on = 0, on_n = 0, off = 0, off_n = 0;
        for (int x = static_cast<int>(c.runs.front().a); x < static_cast<int>(c.runs.back().b);
             ++x) {
          bool in = false;
          for (const Run& r : c.runs) in = in || (x >= r.a && x < r.b);
          (in ? on : off) += profile[static_cast<std::size_t>(x)];
          (in ? on_n : off_n) += 1;
        }
        const double contrast = on / std::max(1.0, on_n) - off / std::max(1.0, off_n);
        c.score = static_cast<double>(c.runs.size()) + std::max(0.0, contrast);
        found.push_back(c);
      }
    }
  }
  std::sort(found.begin(), found.end(),
            [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  std::sort(found.begin(), found.end(),
            [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  return found;
}

void ViewRows::Extent(const Run& r, double y_mid, double* top, double* bottom) const {
  const int xa = std::clamp(static_cast<int>(r.a), 0, w - 1);
  const int xb = std::clamp(static_cast<int>(r.b), xa + 1, w);
  auto level = [&](int y) {
    double v = 0;
    for (int x = xa; x < xb; ++x) v += along.at<float>(y, x);
    return v / (xb - xa);
  };
  const int y0 = std::clamp(static_cast<int>(std::lround(y_mid)), 0, h - 1);
  const double at = std::max(level(y0), 0.05);
  const int allowed = std::max(2, h / 100);
  int up = y0, down = y0;
  for (int y = y0 - 1, miss = 0; y >= 0; --y) {
    if (level(y) < 0.3 * at) {
      if (++miss > allowed) break;
    } else {
      miss = 0;
      up = y;
    }
  }
  for (int y = y0 + 1, miss = 0; y < h; ++y) {
    if (level(y) < 0.3 * at) {
      if (++miss > allowed) break;
    } else {
      miss = 0;
      down = y;
    }
  }
  *top = up;
  *bottom = down;
}

void ViewRows::Check(Candidate* candidate) const {
  Candidate& c = *candidate;
  std::vector<double> tops, bottoms, lengths;
  for (const Run& r : c.runs) {
    double t = 0, b = 0;
    Extent(r, c.y + c.slope * (r.centre() - 0.5 * w), &t, &b);
    tops.push_back(t - c.slope * (r.centre() - 0.5 * w));
    bottoms.push_back(b - c.slope * (r.centre() - 0.5 * w));
    lengths.push_back(b - t);
  }
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double mt = median(tops), mb = median(bottoms);
  const double len = std::max(4.0, mb - mt);
  std::vector<Run> kept;
  for (std::size_t k = 0; k < c.runs.size(); ++k) {
    const bool top_ok = std::abs(tops[k] - mt) < 0.2 * len;
    const bool bottom_ok = std::abs(bottoms[k] - mb) < 0.2 * len;
    // One end may be worn or hidden, but the run may not reach far past both.
    if ((top_ok || bottom_ok) && lengths[k] < 1.4 * len) kept.push_back(c.runs[k]);
  }
  const Chain chain = LongestChain(kept);
  std::vector<Run> runs;
  if (chain.stripes >= 3)
    for (int k = chain.first; k <= chain.last; ++k)
      runs.push_back(kept[static_cast<std::size_t>(k)]);
  c.score = static_cast<double>(runs.size()) + 0.5 * c.score / std::max<double>(1, c.runs.size());
  c.runs = runs;
  c.top = mt;
  c.bottom = mb;
}

bool ViewRows::Finish(const Candidate& c, Row* out) const {
  const double top = c.top, bottom = c.bottom;
  if (bottom - top < 4) return false;
  // Across the whole crossing now: the paint's share down each column
  // between its ends, and above and below them (a lane line or a kerb
  // runs on past the ends, a stripe does not).
  const double len = bottom - top;
  auto column_share = [&](double y0, double y1, std::vector<double>* share,
                          std::vector<double>* seen) {
    share->assign(static_cast<std::size_t>(w), 0.0);
    seen->assign(static_cast<std::size_t>(w), 0.0);
    const int n = std::max(1, static_cast<int>(y1 - y0));
    for (int x = 0; x < w; ++x) {
      double p = 0, m = 0;
      for (int i = 0; i < n; i += std::max(1, n / 60)) {
        const int y = static_cast<int>(std::lround(y0 + i + c.slope * (x - 0.5 * w)));
        if (y < 0 || y >= h || shown.at<float>(y, x) <= 0.0f) continue;
        p += unit.at<float>(y, x);
        m += 1;
      }
      (*share)[static_cast<std::size_t>(x)] = m > 0 ? p / m : 0.0;
      (*seen)[static_cast<std::size_t>(x)] =
          m / std::ceil(n / static_cast<double>(std::max(1, n / 60)));
    }
  };
  std::vector<double> inner, inner_seen, above, above_seen, below, below_seen;
  column_share(top, bottom, &inner, &inner_seen);
  column_share(top - 0.4 * len, top - 0.1 * len, &above, &above_seen);
  column_share(bottom + 0.1 * len, bottom + 0.4 * len, &below, &below_seen);
  auto mean = [&](const std::vector<double>& v, double a, double b) {
    const int lo = std::clamp(static_cast<int>(a), 0, w),
              hi = std::clamp(static_cast<int>(b), 0, w);
    double s = 0;
    for (int x = lo; x < hi; ++x) s += v[static_cast<std::size_t>(x)];
    return hi > lo ? s / (hi - lo) : 0.0;
  };
  std::vector<double> steps, widths;
  for (std::size_t k = 0; k < c.runs.size(); ++k) {
    widths.push_back(c.runs[k].width());
    if (k > 0) steps.push_back(c.runs[k].centre() - c.runs[k - 1].centre());
  }
  std::sort(steps.begin(), steps.end());
  std::sort(widths.begin(), widths.end());
  double period = steps[steps.size() / 2];
  {
    // Steps over a skipped stripe count as two.
    std::vector<double> single;
    for (double d : steps)
      if (d < 1.5 * steps.front()) single.push_back(d);
    if (!single.empty()) period = single[single.size() / 2];
  }
  const double half = 0.5 * std::min(widths[widths.size() / 2], 0.8 * period);
  // A window's paint against the gaps either side of it, and whether the
  // paint runs on past the crossing's ends there.
  struct Window {
    double lift = 0, seen = 0, over = 0;
  };
  auto window = [&](double x) {
    Window win;
    const double in = mean(inner, x - half, x + half);
    const double gaps =
        0.5 * (mean(inner, x - period + half, x - half) + mean(inner, x + half, x + period - half));
    win.lift = in - gaps;
    win.seen = mean(inner_seen, x - half, x + half);
    const double ab =
        mean(above_seen, x - half, x + half) > 0.5 ? mean(above, x - half, x + half) : 0.0;
    const double be =
        mean(below_seen, x - half, x + half) > 0.5 ? mean(below, x - half, x + half) : 0.0;
    win.over = std::max(ab, be) / std::max(in, 1e-6);
    return win;
  };
  std::vector<double> lifts;
  for (const Run& r : c.runs) lifts.push_back(window(r.centre()).lift);
  std::sort(lifts.begin(), lifts.end());
  const double usual = lifts[lifts.size() / 2];
  if (usual <= 0.02) return false;
  auto stripe = [&](const Window& win) {
    return win.seen >= 0.5 && win.lift >= 0.3 * usual && win.over < 0.5;
  };
  // The row's own runs that are lane lines or kerbs go; then outwards a
  // period at a time, each window moved to where the paint is, while
  // stripes go on (one missing one is let through when the next is there).
  std::vector<double> centres;
  for (const Run& r : c.runs) centres.push_back(r.centre());
  if (centres.size() < 2) return false;
  auto best_near = [&](double guess) {
    double at = guess, score = -1e9;
    for (int d = -5; d <= 5; ++d) {
      const double x = guess + d * 0.03 * period;
      const double v = window(x).lift - 0.002 * std::abs(d);
      if (v > score) {
        score = v;
        at = x;
      }
    }
    return at;
  };
  for (int dir : {-1, 1}) {
    for (int n = 0; n < 30; ++n) {
      const double last = dir < 0 ? centres.front() : centres.back();
      const double x = best_near(last + dir * period);
      if (x - half < 0 || x + half > w) break;
      if (stripe(window(x))) {
        if (dir < 0)
          centres.insert(centres.begin(), x);
        else
          centres.push_back(x);
        continue;
      }
      const double beyond = best_near(last + 2 * dir * period);
      if (beyond - half >= 0 && beyond + half <= w && stripe(window(beyond))) {
        if (dir < 0) {
          centres.insert(centres.begin(), {beyond, x});
        } else {
          centres.push_back(x);
          centres.push_back(beyond);
        }
        continue;
      }
      break;
    }
  }
  Row row;
  auto on_line = [&](double x, double y0) { return cv::Point2d(x, y0 + c.slope * (x - 0.5 * w)); };
  const double xl = centres.front() - half, xr = centres.back() + half;
  row.quad = {on_line(xl, top), on_line(xr, top), on_line(xr, bottom), on_line(xl, bottom)};
  std::vector<Run> runs;
  for (double x : centres) runs.push_back({x - half, x + half});
  for (const Run& r : runs) {
    Bar b;
    b.centre = on_line(r.centre(), 0.5 * (top + bottom));
    b.axis = {0.0, 1.0};
    b.width = r.width();
    b.length = bottom - top;
    b.area = b.width * b.length;
    row.bars.push_back(b);
  }
  row.vanishing = {0.0, 1.0, 0.0};
  row.score = c.score;
  row.ground = true;
  *out = row;
  return true;
}

}  // namespace

std::vector<Row> GroundRows(const PaintImage& view) {
  const ViewRows rows(view);
  const int w = rows.w, h = rows.h;
  std::vector<Candidate> found = rows.Search();
  const std::size_t checked = std::min<std::size_t>(found.size(), 60);
  for (std::size_t i = 0; i < checked; ++i) rows.Check(&found[i]);
  found.resize(checked);
  found.erase(std::remove_if(found.begin(), found.end(),
                             [](const Candidate& c) { return c.runs.size() < 3; }),
              found.end());
  std::sort(found.begin(), found.end(),
            [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  std::vector<Row> out;
  std::vector<cv::Point2d> taken;
  for (const Candidate& c : found) {
    if (out.size() >= 3) break;
    const double xm = 0.5 * (c.runs.front().centre() + c.runs.back().centre());
    const cv::Point2d mid(xm, c.y + c.slope * (xm - 0.5 * w));
    bool same = false;
    for (const auto& t : taken)
      same = same || (std::abs(t.x - mid.x) < 0.15 * w && std::abs(t.y - mid.y) < 0.08 * h);
    if (same) continue;
    taken.push_back(mid);
    Row row;
    if (rows.Finish(c, &row)) out.push_back(row);
  }
  return out;
}

bool RefineInView(const PaintImage& view, const Row& row, Row* out) {
  // The row as a chain: its bars as runs across the view, its slant from
  // its quadrilateral's far side.
  if (row.bars.size() < 3 || row.quad.size() != 4) return false;
  const ViewRows rows(view);
  const int w = rows.w;
  Candidate c;
  const cv::Point2d a = row.quad[0], b = row.quad[1];
  c.slope = std::abs(b.x - a.x) > 1e-9 ? std::clamp((b.y - a.y) / (b.x - a.x), -0.7, 0.7) : 0.0;
  std::vector<Bar> bars = row.bars;
  std::sort(bars.begin(), bars.end(),
            [](const Bar& p, const Bar& q) { return p.centre.x < q.centre.x; });
  double y = 0.0;
  for (const Bar& bar : bars) {
    c.runs.push_back({bar.centre.x - bar.width / 2.0, bar.centre.x + bar.width / 2.0});
    y += bar.centre.y - c.slope * (bar.centre.x - 0.5 * w);
  }
  c.y = y / static_cast<double>(bars.size());
  rows.Check(&c);
  if (c.runs.size() < 3) return false;
  return rows.Finish(c, out);
}

}  // namespace cw::second
