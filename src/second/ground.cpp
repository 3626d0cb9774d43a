// The ground seen from the road: where the lines along the road meet (the
// stripes, their worn pieces, lane lines, kerbs and the road's edges all run
// along it), and the ground resampled so that those lines stand upright and
// parallel and the depth is even. In that view a crossing seen at eye level
// looks as it does from above: upright bars of one width, evenly spaced.
#include "second/steps.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cw::second {
namespace {

struct Segment {
  cv::Point2d mid, dir;  // dir: unit, pointing down
  double length = 0.0;
};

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

}  // namespace

bool RoadVanishing(const cv::Mat& gray, cv::Point2d* vanishing, double* strength) {
  const int w = gray.cols, h = gray.rows;
  const int side = std::min(w, h);
  cv::Mat edges;
  cv::Canny(gray, edges, 40, 120);
  std::vector<cv::Vec4i> lines;
  cv::HoughLinesP(edges, lines, 1.0, CV_PI / 180.0, std::max(20, side / 25), side / 25.0,
                  side / 150.0);
  std::vector<Segment> segments;
  double total = 0.0;
  for (const cv::Vec4i& l : lines) {
    Segment g;
    const cv::Point2d a(l[0], l[1]), b(l[2], l[3]);
    g.mid = 0.5 * (a + b);
    cv::Point2d d = b - a;
    g.length = std::hypot(d.x, d.y);
    if (g.length <= 0) continue;
    d /= g.length;
    if (d.y < 0) d = -d;
    // Lines across the picture say nothing of where lines along the road meet.
    if (std::abs(d.y) < std::sin(10.0 * CV_PI / 180.0)) continue;
    g.dir = d;
    segments.push_back(g);
    total += g.length;
  }
  if (segments.size() < 4 || total <= 0) return false;
  std::sort(segments.begin(), segments.end(),
            [](const Segment& a, const Segment& b) { return a.length > b.length; });
  if (segments.size() > 400) segments.resize(400);
  total = 0.0;
  for (const Segment& g : segments) total += g.length;
  // A coarse search over the region where the road's vanishing point lies
  // in a photograph taken standing or driving, then a finer one around the best.
  const double below = 0.02 * h;
  const double x0 = -0.5 * w, x1 = 1.5 * w, y0 = -1.0 * h, y1 = 0.7 * h;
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
  return true;
}

bool GroundView(const cv::Mat& bgr, cv::Point2d v, double max_pixels, Ground* ground) {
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

cv::Mat GroundPaint(const Ground& ground) {
  cv::Mat gray;
  cv::cvtColor(ground.bgr, gray, cv::COLOR_BGR2GRAY);
  // The road beside each pixel: an opening along the row with a line longer
  // than a few stripes are wide, which takes the stripes away and keeps the
  // wide bright areas (sunlit asphalt, a pavement) and the shadows as they are.
  const int k = std::max(9, ground.size.width / 8) | 1;
  cv::Mat road;
  cv::morphologyEx(gray, road, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {k, 1}));
  cv::Mat g32, r32, ratio;
  gray.convertTo(g32, CV_32F);
  road.convertTo(r32, CV_32F);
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
  double total = 0.0, sum = 0.0;
  for (std::size_t i = 0; i < hist.size(); ++i) {
    total += hist[i];
    sum += static_cast<double>(i) * hist[i];
  }
  double w0 = 0.0, s0 = 0.0, best = -1.0;
  int at = 0;
  for (std::size_t i = 0; i < hist.size(); ++i) {
    w0 += hist[i];
    s0 += static_cast<double>(i) * hist[i];
    const double w1 = total - w0;
    if (w0 <= 0.0 || w1 <= 0.0) continue;
    const double m0 = s0 / w0, m1 = (sum - s0) / w1;
    const double between = w0 * w1 * (m0 - m1) * (m0 - m1);
    if (between > best) {
      best = between;
      at = static_cast<int>(i);
    }
  }
  const double threshold = std::clamp(1.0 + (at + 0.5) / 64.0, 1.12, 1.5);
  cv::Mat inside;
  cv::erode(ground.valid, inside, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
  cv::Mat paint(gray.size(), CV_8U, cv::Scalar(0));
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
  return paint;
}

}  // namespace cw::second
