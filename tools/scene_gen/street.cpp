#include "scene_gen/street.h"

#include "scene_gen/draw.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace cw::scene {
namespace {

using detail::Blurred;
using detail::Draw;
using detail::Pick;
using detail::PixelNoise;
using detail::WearLimit;

constexpr double kDeg = CV_PI / 180.0;
constexpr double kSkyTop = 30.0;  // metres: the tallest facade

// A raster over a rectangle of a plane, in metres: texel (j, i) has its
// centre at (x0 + j / ppm, y0 + i / ppm).
struct Raster {
  double x0 = 0, y0 = 0, ppm = 1;
  cv::Size size;
  cv::Point2d At(double x, double y) const { return {(x - x0) * ppm, (y - y0) * ppm}; }
};

Raster MakeRaster(double x0, double x1, double y0, double y1, double ppm) {
  Raster r;
  r.x0 = x0;
  r.y0 = y0;
  r.ppm = ppm;
  r.size = cv::Size(std::max(2, static_cast<int>(std::ceil((x1 - x0) * ppm)) + 1),
                    std::max(2, static_cast<int>(std::ceil((y1 - y0) * ppm)) + 1));
  return r;
}

using Poly = std::vector<cv::Point2d>;

Poly Rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Fills a polygon given in metres, to an eighth of a texel.
void Fill(cv::Mat& m, const Raster& r, const Poly& poly, const cv::Scalar& value) {
  std::vector<cv::Point> p;
  p.reserve(poly.size());
  for (const cv::Point2d& q : poly) {
    const cv::Point2d t = r.At(q.x, q.y);
    p.emplace_back(static_cast<int>(std::lround(std::clamp(t.x, -1e5, 1e5) * 8)),
                   static_cast<int>(std::lround(std::clamp(t.y, -1e5, 1e5) * 8)));
  }
  cv::fillPoly(m, std::vector<std::vector<cv::Point>>{p}, value, cv::LINE_8, 3);
}

void FillLine(cv::Mat& m, const Raster& r, cv::Point2d a, cv::Point2d b, double width_m,
              const cv::Scalar& value) {
  const cv::Point2d u = b - a;
  const double len = std::hypot(u.x, u.y);
  if (len <= 0) return;
  const cv::Point2d n(-u.y / len * width_m / 2, u.x / len * width_m / 2);
  Fill(m, r, {a + n, b + n, b - n, a - n}, value);
}

cv::Mat Merge3(const cv::Mat& a) {
  cv::Mat out;
  cv::merge(std::vector<cv::Mat>{a, a, a}, out);
  return out;
}

// img = img·(1 − a) + colour·a.
void BlendColour(cv::Mat& img, const cv::Mat& alpha, const cv::Vec3f& colour) {
  for (int y = 0; y < img.rows; ++y) {
    auto* p = img.ptr<cv::Vec3f>(y);
    const auto* a = alpha.ptr<float>(y);
    for (int x = 0; x < img.cols; ++x) {
      if (a[x] <= 0.0f) continue;
      const float k = std::min(a[x], 1.0f);
      p[x] = p[x] * (1.0f - k) + colour * k;
    }
  }
}

void BlendImage(cv::Mat& img, const cv::Mat& alpha, const cv::Mat& colour) {
  for (int y = 0; y < img.rows; ++y) {
    auto* p = img.ptr<cv::Vec3f>(y);
    const auto* a = alpha.ptr<float>(y);
    const auto* c = colour.ptr<cv::Vec3f>(y);
    for (int x = 0; x < img.cols; ++x) {
      if (a[x] <= 0.0f) continue;
      const float k = std::min(a[x], 1.0f);
      p[x] = p[x] * (1.0f - k) + c[x] * k;
    }
  }
}

cv::Vec3f Grey(double v, double warm = 0.0) {
  return {static_cast<float>(v - warm), static_cast<float>(v), static_cast<float>(v + warm * 0.8)};
}

// Uniform noise in [−half, half]: cheaper than normal noise, and as good
// for grain.
cv::Mat Grain(Draw& d, cv::Size size, double half) {
  cv::Mat n(size, CV_32F);
  d.rng().fill(n, cv::RNG::UNIFORM, -half, half);
  return n;
}

// Smooth noise of roughly unit spread with features about `cell` texels
// across: a coarse grid of normal values, scaled up smoothly to four
// times its size, then linearly to the full size.
cv::Mat Smooth(Draw& d, cv::Size size, double cell) {
  const int gw = std::max(2, static_cast<int>(size.width / cell) + 3);
  const int gh = std::max(2, static_cast<int>(size.height / cell) + 3);
  cv::Mat grid(gh, gw, CV_32F);
  d.rng().fill(grid, cv::RNG::NORMAL, 0.0, 1.0);
  const double c = std::max(1.0, cell);
  cv::Mat mid;
  const int k = std::min(4, std::max(1, static_cast<int>(c)));
  cv::resize(grid, mid, cv::Size(gw * k, gh * k), 0, 0, cv::INTER_CUBIC);
  cv::Mat big;
  cv::resize(mid, big, cv::Size(static_cast<int>(gw * c), static_cast<int>(gh * c)), 0, 0,
             cv::INTER_LINEAR);
  const int off = static_cast<int>(c);
  return big(cv::Rect(off, off, std::min(size.width, big.cols - off),
                      std::min(size.height, big.rows - off)))
      .clone();
}

// Several octaves of smooth noise, each half the cell and half the weight.
cv::Mat Octaves(Draw& d, cv::Size size, double cell, int octaves) {
  cv::Mat sum = cv::Mat::zeros(size, CV_32F);
  double weight = 1.0;
  for (int i = 0; i < octaves && cell >= 1.5; ++i) {
    cv::Mat n = Smooth(d, size, cell);
    cv::Mat roi = sum(cv::Rect(0, 0, n.cols, n.rows));
    cv::scaleAdd(n, weight, roi, roi);
    cell /= 2.0;
    weight /= 2.0;
  }
  return sum;
}

// A wide Gaussian blur, done on a smaller copy when it is wide.
cv::Mat WideBlur(const cv::Mat& m, double sigma) {
  if (sigma <= 4.0) return Blurred(m, sigma);
  const double k = sigma / 2.0;
  cv::Mat small;
  cv::resize(m, small,
             cv::Size(std::max(2, static_cast<int>(m.cols / k)),
                      std::max(2, static_cast<int>(m.rows / k))),
             0, 0, cv::INTER_AREA);
  cv::Mat out;
  cv::resize(Blurred(small, 2.0), out, m.size(), 0, 0, cv::INTER_LINEAR);
  return out;
}

// ---------------------------------------------------------------------------
// The street, in metres: X across the road (right positive), Y along it away
// from the camera, Z up. The camera stands at Y = 0.

struct Building {
  double from, to, height;
};

struct Street {
  int n = 0;
  double w = 0, g = 0, len = 0, dist = 0, x0 = 0, total = 0;
  double road_l = 0, road_r = 0, centre = 0, kerb = 0.18;
  double face_l = 0, face_r = 0, y_end = 0;
  double walk_l = 0, walk_r = 0;  // the pavements' outer edges (a yard between them and the facade)
  bool lanes = false;             // dashed lines between two lanes each way
  cv::Vec3f yard;
  int drive = 1;  // the approach lane: +1 right of the centre, −1 left
  int centre_kind = 0, kerb_paint = 0, walk_kind = 0, second = 0;
  bool edge_lines = false, border = false, stop_far = false, manhole = false;
  double stop_y = 0, stop_t = 0.4, border_t = 0.2, border_gap = 0.1;
  cv::Point2d second_at;
  double second_dir = 1;  // +1: the marking reads towards +Y
  cv::Vec3f asphalt, walk, kerb_colour, paint;
  std::vector<Building> left, right, end;
};

struct Sun {
  Lighting kind = Lighting::kSun;
  double el = 0;
  cv::Vec3d toward;      // unit vector to the sun
  cv::Point2d away;      // the horizontal direction shadows fall in
  double reach = 0;      // shadow length per metre of height
  double depth = 0;      // how dark a shadow is
  cv::Vec3f lit, shade;  // colour factors in light and in shadow
  cv::Vec3f sky_low, sky_high;
};

struct Car {
  double x, y, heading;  // heading 0: front towards +Y
  cv::Vec3f colour;
  bool over_crossing;  // placed over the crossing on purpose
};
struct Person {
  double x, y, height;
  cv::Vec3f shirt, trousers, skin;
  bool over_crossing;  // placed over the crossing on purpose
};
struct Pole {
  double x, y, height, radius;
  cv::Vec3f colour;
};
struct Tree {
  double x, y, trunk, crown_z, crown_r;
  cv::Vec3f leaves;
};

// A low wall, fence or hedge along a pavement's outer edge.
struct Wall {
  double x, y0, y1, height, thick;
  cv::Vec3f colour;
};

struct Things {
  std::vector<Wall> walls;
  std::vector<Car> cars;
  std::vector<Person> people;
  std::vector<Pole> poles;
  std::vector<Tree> trees;
};

cv::Vec3f CarColour(Draw& d) {
  // White and silver most often, as on the roads.
  static const std::array<cv::Vec3f, 12> colours = {
      cv::Vec3f(235, 236, 238), cv::Vec3f(190, 192, 195), cv::Vec3f(40, 40, 44),
      cv::Vec3f(120, 122, 126), cv::Vec3f(40, 40, 170),   cv::Vec3f(140, 80, 30),
      cv::Vec3f(225, 228, 230), cv::Vec3f(70, 60, 50),    cv::Vec3f(60, 130, 200),
      cv::Vec3f(230, 232, 234), cv::Vec3f(175, 178, 180), cv::Vec3f(215, 218, 220)};
  return colours[static_cast<std::size_t>(d.Int(0, 11))] * static_cast<float>(d.Uniform(0.9, 1.05));
}

cv::Vec3f ClothColour(Draw& d) {
  static const std::array<cv::Vec3f, 8> colours = {
      cv::Vec3f(40, 40, 45),   cv::Vec3f(200, 200, 205), cv::Vec3f(120, 60, 30),
      cv::Vec3f(40, 40, 150),  cv::Vec3f(90, 110, 120),  cv::Vec3f(150, 140, 130),
      cv::Vec3f(30, 100, 160), cv::Vec3f(70, 50, 40)};
  return colours[static_cast<std::size_t>(d.Int(0, 7))];
}

std::vector<Building> Buildings(Draw& d, double from, double to, double low, double high) {
  std::vector<Building> b;
  for (double y = from; y < to;) {
    const double len = d.Uniform(5, 22);
    const double h = d.Chance(0.2) ? d.Uniform(high, 25.0) : d.Uniform(low, high);
    b.push_back({y, std::min(to, y + len), h});
    y += len;
  }
  return b;
}

// The buildings follow one another without a gap, from the first's start.
double HeightAt(const std::vector<Building>& b, double at) {
  const auto it = std::upper_bound(b.begin(), b.end(), at,
                                   [](double v, const Building& s) { return v < s.from; });
  if (it == b.begin()) return 0.0;
  const Building& s = *(it - 1);
  return at < s.to ? s.height : 0.0;
}

// ---------------------------------------------------------------------------
// The camera: a pinhole at c, looking along f, x to the right, y down.

struct Camera {
  cv::Vec3d c, r, dn, f;
  double fpx = 1, cx = 0, cy = 0;
  int w = 0, h = 0;
  cv::Vec3d Ray(double u, double v) const {
    return f + r * ((u - cx) / fpx) + dn * ((v - cy) / fpx);
  }
  bool Project(const cv::Vec3d& p, cv::Point2d* q) const {
    const cv::Vec3d v = p - c;
    const double z = v.dot(f);
    if (z < 1e-3) return false;
    *q = cv::Point2d(cx + fpx * v.dot(r) / z, cy + fpx * v.dot(dn) / z);
    return true;
  }
  double Depth(const cv::Vec3d& p) const { return (p - c).dot(f); }
};

Camera MakeCamera(cv::Size size, double height, double offset, double pitch, double yaw,
                  double roll, double focal_mm) {
  Camera cam;
  cam.w = size.width;
  cam.h = size.height;
  cam.c = cv::Vec3d(offset, 0, height);
  const double p = pitch * kDeg, y = yaw * kDeg, q = roll * kDeg;
  const cv::Vec3d f(std::sin(y) * std::cos(p), std::cos(y) * std::cos(p), -std::sin(p));
  const cv::Vec3d r0(std::cos(y), -std::sin(y), 0);
  const cv::Vec3d d0 = f.cross(r0);
  cam.f = f;
  cam.r = r0 * std::cos(q) + d0 * std::sin(q);
  cam.dn = -r0 * std::sin(q) + d0 * std::cos(q);
  // A 35 mm equivalent focal length is the diagonal's: 43.27 mm.
  cam.fpx = focal_mm / 43.27 * std::hypot(size.width, size.height);
  cam.cx = (size.width - 1) / 2.0;
  cam.cy = (size.height - 1) / 2.0;
  return cam;
}

// ---------------------------------------------------------------------------
// The road top-down.

struct CrossingTruth {
  std::vector<double> intact, paint;  // per stripe, in texels
};

// The crossing's paint: ragged rectangles, worn by edge wear, tyre tracks,
// blotches and speckle; fading is paint still there.
void PaintCrossing(Draw& d, const Street& s, const Raster& r, double wear, cv::Mat& img,
                   CrossingTruth* truth) {
  const double margin = 0.3;
  const cv::Point2d a = r.At(s.x0 - margin, s.dist - margin);
  const cv::Point2d b = r.At(s.x0 + s.total + margin, s.dist + s.len + margin);
  const cv::Rect roi = cv::Rect(cv::Point(static_cast<int>(a.x), static_cast<int>(a.y)),
                                cv::Point(static_cast<int>(b.x) + 1, static_cast<int>(b.y) + 1)) &
                       cv::Rect(0, 0, r.size.width, r.size.height);
  truth->intact.assign(static_cast<std::size_t>(s.n), 0.0);
  truth->paint.assign(static_cast<std::size_t>(s.n), 0.0);
  if (roi.empty()) return;
  Raster local = r;
  local.x0 = r.x0 + roi.x / r.ppm;
  local.y0 = r.y0 + roi.y / r.ppm;
  local.size = roi.size();
  const cv::Size size = roi.size();
  const double texel = 1.0 / r.ppm;

  cv::Mat hard = cv::Mat::zeros(size, CV_32F);
  cv::Mat index(size, CV_8S, cv::Scalar(-1));
  for (int i = 0; i < s.n; ++i) {
    const double x = s.x0 + i * (s.w + s.g);
    const double k0 = d.Normal(0.02), k1 = d.Normal(0.02);
    const Poly q = {{x, s.dist + k0},
                    {x + s.w, s.dist - k0},
                    {x + s.w, s.dist + s.len + k1},
                    {x, s.dist + s.len - k1}};
    Fill(hard, local, q, cv::Scalar(1.0));
    Fill(index, local, q, cv::Scalar(i));
  }
  cv::Mat ragged =
      cv::max(cv::min(Smooth(d, size, std::max(2.0, 0.012 * r.ppm)) * 0.12, 0.3), -0.3);
  cv::Mat intact = Blurred(hard, std::max(0.5, 0.006 * r.ppm)) + ragged;
  cv::threshold(intact, intact, 0.5, 1.0, cv::THRESH_BINARY);
  // A stripe's own texels only: the ragging never paints outside its index.
  cv::Mat inside = index >= 0;
  intact.setTo(0.0, ~inside);

  // The wear score: the higher, the sooner the paint goes.
  const double w_blot = d.Uniform(0.2, 1.0);
  const double w_track = d.Chance(0.75) ? d.Uniform(0.4, 1.4) : 0.0;
  const double w_speck = d.Uniform(0.2, 0.9);
  const double w_edge = d.Uniform(0.0, 1.0);
  cv::Mat score = Octaves(d, size, std::max(4.0, 0.25 * r.ppm), 3) * w_blot;
  if (w_track > 0) {
    // Wheel paths along the road, about 1.6 m apart in each lane.
    cv::Mat track = cv::Mat::zeros(size, CV_32F);
    for (int lane : {-1, 1}) {
      const double lane_mid = s.centre + lane * (s.road_r - s.road_l) / 4.0 + d.Normal(0.2);
      for (double x : {lane_mid - 0.8, lane_mid + 0.8}) {
        const double half = d.Uniform(0.12, 0.3);
        Fill(track, local, Rect(x - half, s.dist - 1, x + half, s.dist + s.len + 1),
             cv::Scalar(1.0));
      }
    }
    track = Blurred(track, std::max(1.0, 0.08 * r.ppm));
    cv::Mat along = Smooth(d, size, std::max(4.0, 0.8 * r.ppm)) * 0.3 + 1.0;
    cv::multiply(track, along, track);
    score += track * (w_track * 2.0);
  }
  score += Blurred(PixelNoise(d, size, 1.0), std::max(0.5, 0.004 * r.ppm)) * (w_speck * 1.2);
  if (w_edge > 0) {
    cv::Mat bin;
    intact.convertTo(bin, CV_8U);
    cv::Mat dist;
    cv::distanceTransform(bin, dist, cv::DIST_L2, 3);
    cv::Mat near_edge;
    cv::exp(dist * static_cast<float>(-texel / 0.04), near_edge);
    score += near_edge * (w_edge * 1.5);
  }
  std::vector<float> bias(static_cast<std::size_t>(s.n));
  for (float& v : bias) v = static_cast<float>(d.Normal(0.15));
  std::vector<float> values;
  for (int y = 0; y < size.height; ++y) {
    const auto* idx = index.ptr<signed char>(y);
    auto* sc = score.ptr<float>(y);
    const auto* m = intact.ptr<float>(y);
    for (int x = 0; x < size.width; ++x) {
      if (idx[x] >= 0) sc[x] += bias[static_cast<std::size_t>(idx[x])];
      if (m[x] > 0.5f) values.push_back(sc[x]);
    }
  }
  cv::Mat paint = intact.clone();
  if (wear > 0.0 && !values.empty()) {
    paint.setTo(0.0, score >= WearLimit(&values, wear));
  }
  for (int y = 0; y < size.height; ++y) {
    const auto* idx = index.ptr<signed char>(y);
    const auto* m = intact.ptr<float>(y);
    const auto* p = paint.ptr<float>(y);
    for (int x = 0; x < size.width; ++x) {
      if (idx[x] < 0) continue;
      truth->intact[static_cast<std::size_t>(idx[x])] += m[x];
      truth->paint[static_cast<std::size_t>(idx[x])] += p[x];
    }
  }

  // The paint's colour: dirty off-white, faded in patches (still paint),
  // and a faint ghost where it is gone.
  cv::Mat region = img(roi);
  cv::Mat colour(size, CV_32FC3, cv::Scalar(s.paint[0], s.paint[1], s.paint[2]));
  cv::Mat dirt = cv::Scalar::all(1.0) -
                 cv::abs(Octaves(d, size, std::max(3.0, 0.3 * r.ppm), 3)) * d.Uniform(0.04, 0.14);
  cv::multiply(colour, Merge3(dirt), colour);
  const double fade = d.Chance(0.5) ? d.Uniform(0.0, 0.35) : 0.0;
  cv::Mat kept(size, CV_32F, cv::Scalar(1.0 - fade * 0.5));
  if (fade > 0) {
    cv::Mat patches = cv::max(Smooth(d, size, std::max(4.0, 0.8 * r.ppm)), 0.0);
    kept -= cv::min(patches, 1.0) * fade;
    kept = cv::max(kept, 0.55);
  }
  cv::Mat alpha = (intact - paint) * d.Uniform(0.05, 0.18);
  BlendImage(region, alpha, colour);
  cv::multiply(Blurred(paint, std::max(0.4, 0.003 * r.ppm)), kept, alpha);
  BlendImage(region, alpha, colour);
}

// Markings other than the stripes: lane lines, edge lines, stop lines, the
// crossing's border lines and a diamond or an arrow, worn in speckle.
void PaintMarkings(Draw& d, Draw& f, const Street& s, const Raster& r, double wear, cv::Mat& img) {
  cv::Mat white = cv::Mat::zeros(r.size, CV_32F);
  cv::Mat yellow = cv::Mat::zeros(r.size, CV_32F);
  const double gap_from = s.dist - (s.stop_y > 0 ? s.dist - s.stop_y + 1.0 : 1.5);
  const double gap_to = s.dist + s.len + (s.stop_far ? 4.0 : 1.5);
  const double far = s.y_end;
  // The centre line, stopping short of the crossing.
  if (s.centre_kind == 1) {
    const double dash = f.Uniform(3, 5), space = f.Uniform(4, 8);
    for (double y = gap_to + 1.0; y < far; y += dash + space)
      FillLine(white, r, {s.centre, y}, {s.centre, y + dash}, 0.15, cv::Scalar(1.0));
    for (double y = gap_from - 1.0; y > -5; y -= dash + space)
      FillLine(white, r, {s.centre, y - dash}, {s.centre, y}, 0.15, cv::Scalar(1.0));
  } else if (s.centre_kind >= 2) {
    const std::vector<double> xs = s.centre_kind == 2
                                       ? std::vector<double>{s.centre}
                                       : std::vector<double>{s.centre - 0.15, s.centre + 0.15};
    for (double x : xs) {
      FillLine(yellow, r, {x, gap_to}, {x, far}, 0.15, cv::Scalar(1.0));
      FillLine(yellow, r, {x, -5}, {x, gap_from}, 0.15, cv::Scalar(1.0));
    }
  }
  if (s.lanes) {
    const double dash = f.Uniform(3, 5), space = f.Uniform(5, 8);
    for (int side : {-1, 1}) {
      const double x = s.centre + side * (s.road_r - s.road_l) / 4.0;
      for (double y = gap_to + 2.0; y < far; y += dash + space)
        FillLine(white, r, {x, y}, {x, y + dash}, 0.15, cv::Scalar(1.0));
      for (double y = gap_from - 2.0; y > -5; y -= dash + space)
        FillLine(white, r, {x, y - dash}, {x, y}, 0.15, cv::Scalar(1.0));
    }
  }
  if (s.edge_lines) {
    for (double x : {s.road_l + 0.35, s.road_r - 0.35}) {
      FillLine(white, r, {x, gap_to}, {x, far}, 0.15, cv::Scalar(1.0));
      FillLine(white, r, {x, -5}, {x, s.dist - 1.0}, 0.15, cv::Scalar(1.0));
    }
  }
  // The stop line across the approach lane, and the far lane's beyond.
  if (s.stop_y > 0) {
    const double a = s.drive > 0 ? s.centre : s.road_l + 0.1;
    const double b = s.drive > 0 ? s.road_r - 0.1 : s.centre;
    Fill(white, r, Rect(a, s.stop_y - s.stop_t, b, s.stop_y), cv::Scalar(1.0));
  }
  if (s.stop_far) {
    const double a = s.drive > 0 ? s.road_l + 0.1 : s.centre;
    const double b = s.drive > 0 ? s.centre : s.road_r - 0.1;
    const double y = s.dist + s.len + 2.5;
    Fill(white, r, Rect(a, y, b, y + s.stop_t), cv::Scalar(1.0));
  }
  if (s.border) {
    const double y0 = s.dist - s.border_gap, y1 = s.dist + s.len + s.border_gap;
    Fill(white, r, Rect(s.road_l + 0.05, y0 - s.border_t, s.road_r - 0.05, y0), cv::Scalar(1.0));
    Fill(white, r, Rect(s.road_l + 0.05, y1, s.road_r - 0.05, y1 + s.border_t), cv::Scalar(1.0));
  }
  if (s.second == 1) {
    // A diamond: an outline 1.5 m across and 5 m long.
    const cv::Point2d c = s.second_at;
    const Poly outer = {{c.x, c.y - 2.5}, {c.x + 0.75, c.y}, {c.x, c.y + 2.5}, {c.x - 0.75, c.y}};
    const Poly inner = {{c.x, c.y - 2.0}, {c.x + 0.52, c.y}, {c.x, c.y + 2.0}, {c.x - 0.52, c.y}};
    cv::Mat m = cv::Mat::zeros(r.size, CV_32F);
    Fill(m, r, outer, cv::Scalar(1.0));
    Fill(m, r, inner, cv::Scalar(0.0));
    white = cv::max(white, m);
  } else if (s.second == 2) {
    // A straight-on arrow, 5 m long, its head towards the reader's travel.
    const cv::Point2d c = s.second_at;
    const double k = s.second_dir;
    FillLine(white, r, {c.x, c.y - 2.5 * k}, {c.x, c.y + 1.0 * k}, 0.18, cv::Scalar(1.0));
    Fill(white, r, {{c.x - 0.35, c.y + 0.9 * k}, {c.x + 0.35, c.y + 0.9 * k}, {c.x, c.y + 2.5 * k}},
         cv::Scalar(1.0));
  }
  // Speckled wear, somewhat less than the stripes'.
  cv::Mat gone = Grain(d, r.size, 1.0);
  cv::Mat keep;
  cv::threshold(gone, keep, 1.0 - 2.0 * std::min(0.9, wear * f.Uniform(0.4, 0.9)), 1.0,
                cv::THRESH_BINARY_INV);
  const float fade = static_cast<float>(f.Uniform(0.75, 0.97));
  cv::multiply(white, keep, white, fade);
  cv::multiply(yellow, keep, yellow, fade);
  BlendColour(img, Blurred(white, std::max(0.4, 0.003 * r.ppm)), s.paint);
  BlendColour(img, Blurred(yellow, std::max(0.4, 0.003 * r.ppm)), cv::Vec3f(40, 175, 220));
}

// The shadows on the road: buildings, poles, trees, cars and people.
cv::Mat Shadows(Draw& d, const Street& s, const Sun& sun, const Things& t, const Raster& r) {
  cv::Mat m = cv::Mat::zeros(r.size, CV_32F);
  const cv::Point2d a = sun.away * sun.reach;
  if (sun.kind != Lighting::kOvercast) {
    // Buildings on the side the sun comes from shade a strip of the road.
    const bool from_left = sun.away.x > 0;
    const auto& side = from_left ? s.left : s.right;
    const double face = from_left ? s.face_l : s.face_r;
    for (const Building& b : side) {
      const cv::Point2d o = a * b.height;
      Fill(m, r,
           {{face, b.from}, {face, b.to}, {face + o.x, b.to + o.y}, {face + o.x, b.from + o.y}},
           cv::Scalar(1.0));
    }
    for (const Pole& p : t.poles) {
      FillLine(m, r, {p.x, p.y}, cv::Point2d(p.x, p.y) + a * p.height, p.radius * 2,
               cv::Scalar(1.0));
    }
    for (const Tree& tr : t.trees) {
      FillLine(m, r, {tr.x, tr.y}, cv::Point2d(tr.x, tr.y) + a * tr.crown_z, 0.3, cv::Scalar(1.0));
      const cv::Point2d c = cv::Point2d(tr.x, tr.y) + a * tr.crown_z;
      const cv::Point2d e = c + a * (tr.crown_r * 0.6);
      FillLine(m, r, c - a * (tr.crown_r * 0.3), e, tr.crown_r * 1.8, cv::Scalar(0.85));
    }
  }
  for (const Car& c : t.cars) {
    const double ch = std::cos(c.heading), sh = std::sin(c.heading);
    std::vector<cv::Point2f> pts;
    for (double z : {0.0, 1.4}) {
      for (double lx : {-0.9, 0.9}) {
        for (double ly : {-2.2, 2.2}) {
          const cv::Point2d o = sun.kind == Lighting::kOvercast ? cv::Point2d(0, 0) : a * z;
          pts.emplace_back(static_cast<float>(c.x + lx * ch + ly * sh + o.x),
                           static_cast<float>(c.y - lx * sh + ly * ch + o.y));
        }
      }
    }
    std::vector<cv::Point2f> hull;
    cv::convexHull(pts, hull);
    Poly p(hull.begin(), hull.end());
    Fill(m, r, p, cv::Scalar(sun.kind == Lighting::kOvercast ? 0.6 : 1.0));
  }
  for (const Person& p : t.people) {
    const cv::Point2d o = sun.kind == Lighting::kOvercast ? cv::Point2d(0, 0.01) : a * p.height;
    FillLine(m, r, {p.x, p.y}, cv::Point2d(p.x, p.y) + o, 0.4,
             cv::Scalar(sun.kind == Lighting::kOvercast ? 0.5 : 1.0));
  }
  const double soft = sun.kind == Lighting::kSun ? 0.04 : 0.15;
  m = WideBlur(m, std::max(0.5, soft * r.ppm));
  // Leaves let light through: dapple the shadows.
  if (!t.trees.empty()) {
    cv::Mat dapple = Smooth(d, r.size, std::max(2.0, 0.35 * r.ppm)) * 0.25 + 0.9;
    cv::multiply(m, cv::min(dapple, 1.0), m);
  }
  return m;
}

// The road, the kerbs and the pavements top-down, lit, in BGR float.
// `f` draws what lies on the road (repairs, stains, cracks, dashes): every
// raster is given a generator in the same state, so that they all draw the
// same things; `d` draws the texels' own noise.
cv::Mat PaintGround(Draw& d, Draw& f, const Street& s, const Sun& sun, const Things& t,
                    const Raster& r, bool with_crossing, double wear, CrossingTruth* truth) {
  const cv::Size size = r.size;
  const double texel = 1.0 / r.ppm;
  const double base = s.asphalt[1];
  auto colour = [](const cv::Vec3f& c) { return cv::Scalar(c[0], c[1], c[2]); };

  // Flat colours first: asphalt, pavements (slabs with joints, or asphalt),
  // kerbs (a light top and a dark gutter, or painted blocks).
  cv::Mat img(size, CV_32FC3, colour(s.asphalt));
  Fill(img, r, Rect(s.face_l - 1, -10, s.walk_l, s.y_end + 1), colour(s.yard));
  Fill(img, r, Rect(s.walk_r, -10, s.face_r + 1, s.y_end + 1), colour(s.yard));
  Fill(img, r, Rect(s.walk_l, -10, s.road_l - s.kerb, s.y_end + 1), colour(s.walk));
  Fill(img, r, Rect(s.road_r + s.kerb, -10, s.walk_r, s.y_end + 1), colour(s.walk));
  if (s.walk_kind < 2 && r.ppm > 15) {
    const double slab = s.walk_kind == 0 ? 0.6 : 0.3;
    const double jw = std::max(0.012, texel);
    const cv::Scalar joint = colour(s.walk * 0.75f);
    for (double y = -10; y < s.y_end; y += slab) {
      FillLine(img, r, {s.walk_l, y}, {s.road_l - s.kerb, y}, jw, joint);
      FillLine(img, r, {s.road_r + s.kerb, y}, {s.walk_r, y}, jw, joint);
    }
    for (double x = s.road_l - s.kerb; x > s.walk_l; x -= slab)
      FillLine(img, r, {x, -10}, {x, s.y_end}, jw, joint);
    for (double x = s.road_r + s.kerb; x < s.walk_r; x += slab)
      FillLine(img, r, {x, -10}, {x, s.y_end}, jw, joint);
  }
  const double block = f.Uniform(0.5, 1.0);
  const cv::Vec3f kerb_a = s.kerb_paint == 1 ? cv::Vec3f(30, 190, 225) : s.kerb_colour;
  const cv::Vec3f kerb_b = s.kerb_paint > 0 ? Grey(35) : s.kerb_colour * 0.92f;
  int k = 0;
  for (double y = -10; y < s.y_end; y += block, ++k) {
    const cv::Scalar c = colour(k % 2 == 1 ? kerb_b : kerb_a);
    Fill(img, r, Rect(s.road_l - s.kerb, y, s.road_l, y + block - 0.01), c);
    Fill(img, r, Rect(s.road_r, y, s.road_r + s.kerb, y + block - 0.01), c);
  }
  Fill(img, r, Rect(s.road_l, -10, s.road_l + 0.1, s.y_end), colour(s.asphalt * 0.7f));
  Fill(img, r, Rect(s.road_r - 0.1, -10, s.road_r, s.y_end), colour(s.asphalt * 0.7f));

  // Soft light and dark: repairs, oil down each lane, water, dust; drawn
  // small and scaled up, with the fine tone of the aggregate on top.
  {
    const int shrink = std::max(1, static_cast<int>(r.ppm / 8));
    Raster lo = MakeRaster(r.x0, r.x0 + size.width / r.ppm, r.y0, r.y0 + size.height / r.ppm,
                           r.ppm / shrink);
    cv::Mat stain = cv::Mat::zeros(lo.size, CV_32F);
    for (int lane : {-1, 1}) {
      const double x = s.centre + lane * (s.road_r - s.road_l) / 4.0;
      FillLine(stain, lo, {x, -5}, {x, s.y_end}, 0.6, cv::Scalar(-0.5));
      // The wheel paths either side, polished a little darker.
      for (double w : {x - 0.85, x + 0.85})
        FillLine(stain, lo, {w, -5}, {w, s.y_end}, 0.5, cv::Scalar(-0.2));
    }
    const int blots = f.Int(3, 10);
    for (int i = 0; i < blots; ++i) {
      const cv::Point2d c(f.Uniform(s.road_l, s.road_r), f.Uniform(0, s.dist + s.len + 20));
      const double rad = f.Uniform(0.2, 1.2);
      FillLine(stain, lo, c - cv::Point2d(rad, 0), c + cv::Point2d(rad, f.Normal(0.3)),
               rad * f.Uniform(0.5, 1.2), cv::Scalar(f.Uniform(-1, 0.6)));
    }
    stain = Blurred(stain, std::max(1.0, 0.25 * lo.ppm));
    stain = cv::max(stain, 0.0) * 0.15 - cv::max(-stain, 0.0) * 0.3;
    cv::Mat big;
    cv::resize(stain, big, size, 0, 0, cv::INTER_LINEAR);
    big += Octaves(d, size, std::max(3.0, 2.5 * r.ppm), 3) * 0.06;
    const int repairs = f.Int(0, 4);
    for (int i = 0; i < repairs; ++i) {
      const double x = f.Uniform(s.road_l, s.road_r);
      const double y = f.Uniform(s.dist - 12, s.dist + s.len + 15);
      const double hw = f.Uniform(0.4, 2.0), hl = f.Uniform(0.4, 3.0);
      cv::Mat patch = cv::Mat::zeros(size, CV_8U);
      Fill(patch, r, Rect(x - hw, y - hl, x + hw, y + hl), cv::Scalar(255));
      cv::add(big, cv::Scalar(f.Uniform(-0.15, 0.1)), big, patch);
    }
    // The aggregate's grain: per texel, and a little coarser.
    const double grain_amp = f.Uniform(0.08, 0.18);
    const double grain = r.ppm > 30 ? grain_amp : 0.06;
    cv::Mat fine = Grain(d, size, 1.0);
    for (int y = 0; y < size.height; ++y) {
      auto* p = img.ptr<cv::Vec3f>(y);
      const auto* b = big.ptr<float>(y);
      const auto* g = fine.ptr<float>(y);
      for (int x = 0; x < size.width; ++x) {
        // A few light stones of the aggregate.
        const float stone = g[x] > 0.985f ? 0.45f : 0.0f;
        const float f = 1.0f + b[x] + static_cast<float>(grain) * g[x] + stone;
        p[x] *= f;
      }
    }
  }
  // Cracks and their black sealant.
  {
    // Drawn only where a texel is finer than a crack is wide, but always
    // taken from `f`.
    const bool fine = r.ppm > 20;
    cv::Mat crack = fine ? cv::Mat::ones(size, CV_32F) : cv::Mat();
    const int cracks = f.Int(1, 10);
    for (int i = 0; i < cracks; ++i) {
      cv::Point2d p(f.Uniform(s.road_l, s.road_r), f.Uniform(0, s.dist + s.len + 10));
      double heading = f.Uniform(0, 2 * CV_PI);
      const int steps = f.Int(8, 40);
      const bool seal = f.Chance(0.25);
      const double width = seal ? f.Uniform(0.03, 0.06) : f.Uniform(0.008, 0.02);
      for (int j = 0; j < steps; ++j) {
        heading += f.Normal(0.45);
        const cv::Point2d q =
            p + cv::Point2d(std::cos(heading), std::sin(heading)) * f.Uniform(0.08, 0.3);
        if (fine) FillLine(crack, r, p, q, std::max(width, texel), cv::Scalar(seal ? 0.5 : 0.7));
        p = q;
      }
    }
    if (fine) cv::multiply(img, Merge3(crack), img);
  }
  if (s.manhole) {
    const cv::Point2d c(s.centre + f.Uniform(-2, 2), s.dist - f.Uniform(1.5, 6));
    const cv::Point2d pc = r.At(c.x, c.y);
    cv::circle(img, pc, std::max(1, static_cast<int>(0.32 * r.ppm)), colour(Grey(base * 0.7, -3)),
               cv::FILLED);
    for (double rad : {0.31, 0.22, 0.12}) {
      cv::circle(img, pc, std::max(1, static_cast<int>(rad * r.ppm)), colour(Grey(base * 0.5)),
                 std::max(1, static_cast<int>(0.015 * r.ppm)));
    }
  }

  PaintMarkings(d, f, s, r, wear, img);
  if (with_crossing) PaintCrossing(d, s, r, wear, img, truth);

  // Light: sun and shadow colours.
  const cv::Mat shadow = Shadows(d, s, sun, t, r);
  for (int y = 0; y < size.height; ++y) {
    auto* p = img.ptr<cv::Vec3f>(y);
    const auto* sh = shadow.ptr<float>(y);
    for (int x = 0; x < size.width; ++x) {
      const float a = std::min(1.0f, sh[x]);
      const cv::Vec3f f = sun.lit * (1.0f - a) + sun.shade * a;
      p[x] = cv::Vec3f(p[x][0] * f[0], p[x][1] * f[1], p[x][2] * f[2]);
    }
  }
  return img;
}

// A row of facades, `length` metres long and kSkyTop high, texel row 0 at
// the top; above a building's height nothing is drawn (the sky shows).
cv::Mat PaintFacades(Draw& d, const std::vector<Building>& blocks, double from, double length,
                     double ppm, float light) {
  const cv::Size size(std::max(2, static_cast<int>(length * ppm) + 1),
                      static_cast<int>(kSkyTop * ppm) + 1);
  cv::Mat img(size, CV_32FC3, cv::Scalar::all(128));
  Raster r;
  r.x0 = from;
  r.y0 = -kSkyTop;  // y = −Z
  r.ppm = ppm;
  r.size = size;
  auto paint = [&](const Poly& p, const cv::Vec3f& c) {
    Fill(img, r, p, cv::Scalar(c[0] * light, c[1] * light, c[2] * light));
  };
  static const std::array<cv::Vec3f, 7> walls = {cv::Vec3f(190, 195, 200), cv::Vec3f(150, 170, 190),
                                                 cv::Vec3f(70, 90, 150),   cv::Vec3f(210, 210, 205),
                                                 cv::Vec3f(120, 125, 130), cv::Vec3f(160, 180, 200),
                                                 cv::Vec3f(95, 110, 140)};
  static const std::array<cv::Vec3f, 5> signs = {cv::Vec3f(40, 40, 200), cv::Vec3f(200, 200, 205),
                                                 cv::Vec3f(160, 90, 20), cv::Vec3f(30, 160, 60),
                                                 cv::Vec3f(20, 190, 230)};
  for (const Building& b : blocks) {
    const int kind = d.Int(0, 4);
    // Walls in muted colours: the palette's, half-way to grey.
    const cv::Vec3f hue = walls[static_cast<std::size_t>(d.Int(0, 6))];
    const float grey = (hue[0] + hue[1] + hue[2]) / 3.0f;
    const cv::Vec3f wall = (hue * 0.55f + cv::Vec3f(grey, grey, grey) * 0.45f) *
                           static_cast<float>(d.Uniform(0.8, 1.1));
    paint(Rect(b.from, -b.height, b.to, 0.5), wall);
    // Windows on every floor, a shop front below.
    const double floor_h = d.Uniform(2.9, 3.6);
    const double win_w = d.Uniform(0.8, 1.8), win_h = d.Uniform(1.1, 1.7);
    const double pitch = win_w + d.Uniform(0.5, 2.0);
    const cv::Vec3f glass =
        cv::Vec3f(static_cast<float>(d.Uniform(60, 120)), static_cast<float>(d.Uniform(50, 95)),
                  static_cast<float>(d.Uniform(40, 80)));
    for (double z = floor_h; z + win_h + 0.3 < b.height; z += floor_h) {
      if (kind == 1) paint(Rect(b.from, -z - 0.1, b.to, -z + 0.15), wall * 1.2f);
      for (double y = b.from + 0.6; y + win_w < b.to - 0.4; y += pitch) {
        if (kind == 4) {
          paint(Rect(y - 0.3, -(z + floor_h - 0.4), y + pitch - 0.2, -z - 0.1), glass);
        } else {
          paint(Rect(y - 0.08, -(z + 0.98 + win_h), y + win_w + 0.08, -(z + 0.82)), wall * 1.12f);
          paint(Rect(y, -(z + 0.9 + win_h), y + win_w, -(z + 0.9)),
                glass * static_cast<float>(d.Uniform(0.8, 1.25)));
        }
      }
    }
    // The ground floor: a shop's dark glass and a sign, or a wall with a door.
    if (d.Chance(0.6)) {
      paint(Rect(b.from + 0.3, -2.6, b.to - 0.3, 0.0), cv::Vec3f(45, 45, 50));
      paint(Rect(b.from + 0.5, -3.4, b.to - 0.5, -2.7),
            signs[static_cast<std::size_t>(d.Int(0, 4))]);
    } else {
      const double door = d.Uniform(b.from + 0.5, std::max(b.from + 0.6, b.to - 1.5));
      paint(Rect(door, -2.2, door + 1.0, 0.0), cv::Vec3f(50, 60, 70));
    }
    // The roof's edge.
    paint(Rect(b.from, -b.height, b.to, -b.height + 0.35), wall * 0.7f);
  }
  cv::Mat grime = Octaves(d, size, std::max(3.0, 3.0 * ppm), 3) * 0.06 + 1.0;
  cv::multiply(img, Merge3(grime), img);
  img += Merge3(PixelNoise(d, size, 3.0));
  return img;
}

// ---------------------------------------------------------------------------
// Surfaces seen through the camera: each a raster with a pyramid, sampled at
// the level that matches a pixel's footprint.

struct Surface {
  Raster r;
  std::vector<cv::Mat> levels;  // 8-bit BGR
};

Surface MakeSurface(const cv::Mat& img, const Raster& r) {
  Surface s;
  s.r = r;
  cv::Mat level;
  img.convertTo(level, CV_8UC3);
  s.levels.push_back(level);
  while (s.levels.size() < 9 && s.levels.back().cols > 16 && s.levels.back().rows > 16) {
    cv::Mat next;
    cv::pyrDown(s.levels.back(), next);
    s.levels.push_back(next);
  }
  return s;
}

// Per pixel: which surface it sees, where on it (texels of its base level),
// at which pyramid level, and how far away.
struct Hits {
  cv::Mat id;      // 8U: 0 sky, else surface index + 1
  cv::Mat u, v;    // 32F
  cv::Mat lod;     // 32F
  cv::Mat range;   // 32F
  cv::Mat stripe;  // 8U: 255 where the ground point lies on a stripe
  explicit Hits(cv::Size size)
      : id(cv::Mat::zeros(size, CV_8U)),
        u(size, CV_32F),
        v(size, CV_32F),
        lod(size, CV_32F),
        range(cv::Mat::zeros(size, CV_32F)),
        stripe(cv::Mat::zeros(size, CV_8U)) {}
};

// A bilinear sample of an 8-bit BGR level at (u, v), its border repeated.
inline cv::Vec3f Bilinear(const cv::Mat& m, float u, float v) {
  u = std::clamp(u, 0.0f, static_cast<float>(m.cols - 1));
  v = std::clamp(v, 0.0f, static_cast<float>(m.rows - 1));
  const int x0 = std::min(static_cast<int>(u), m.cols - 2 < 0 ? 0 : m.cols - 2);
  const int y0 = std::min(static_cast<int>(v), m.rows - 2 < 0 ? 0 : m.rows - 2);
  const int x1 = std::min(x0 + 1, m.cols - 1), y1 = std::min(y0 + 1, m.rows - 1);
  const float fx = u - static_cast<float>(x0), fy = v - static_cast<float>(y0);
  const auto* r0 = m.ptr<cv::Vec3b>(y0);
  const auto* r1 = m.ptr<cv::Vec3b>(y1);
  cv::Vec3f out;
  for (int k = 0; k < 3; ++k) {
    const float top = r0[x0][k] + (r0[x1][k] - r0[x0][k]) * fx;
    const float bottom = r1[x0][k] + (r1[x1][k] - r1[x0][k]) * fx;
    out[k] = top + (bottom - top) * fy;
  }
  return out;
}

// Every pixel that sees a surface: its two nearest levels, weighted.
void Sample(const std::vector<Surface>& surfaces, const Hits& hits, cv::Mat& out) {
  for (int y = 0; y < out.rows; ++y) {
    const auto* id = hits.id.ptr<unsigned char>(y);
    const auto* u = hits.u.ptr<float>(y);
    const auto* v = hits.v.ptr<float>(y);
    const auto* l = hits.lod.ptr<float>(y);
    auto* o = out.ptr<cv::Vec3f>(y);
    for (int x = 0; x < out.cols; ++x) {
      if (id[x] == 0) continue;
      const Surface& surf = surfaces[id[x] - 1u];
      const int k0 = static_cast<int>(l[x]);
      const float frac = l[x] - static_cast<float>(k0);
      const float s0 = 1.0f / static_cast<float>(1 << k0);
      cv::Vec3f c = Bilinear(surf.levels[static_cast<std::size_t>(k0)], u[x] * s0, v[x] * s0);
      if (frac > 0.0f && k0 + 1 < static_cast<int>(surf.levels.size())) {
        const float s1 = s0 * 0.5f;
        c = c * (1.0f - frac) +
            Bilinear(surf.levels[static_cast<std::size_t>(k0) + 1], u[x] * s1, v[x] * s1) * frac;
      }
      o[x] = c;
    }
  }
}

// Writes a finer raster, scaled down, into a coarser one where they
// overlap, fading into the coarser one's own texture over `feather` metres
// at the finer one's border.
void Paste(const cv::Mat& fine, const Raster& f, cv::Mat& coarse, const Raster& c, double feather) {
  const double ratio = f.ppm / c.ppm;
  // Scaled down to the coarse raster's texel size, then moved onto its grid.
  cv::Mat soft;
  if (ratio > 1.01) {
    cv::resize(fine, soft,
               cv::Size(std::max(2, static_cast<int>(std::lround(f.size.width / ratio))),
                        std::max(2, static_cast<int>(std::lround(f.size.height / ratio)))),
               0, 0, cv::INTER_AREA);
  } else {
    soft = fine;
  }
  const double sx = static_cast<double>(soft.cols) / f.size.width;
  const double sy = static_cast<double>(soft.rows) / f.size.height;
  const double fx1 = f.x0 + (f.size.width - 1) / f.ppm, fy1 = f.y0 + (f.size.height - 1) / f.ppm;
  const cv::Point2d a = c.At(f.x0, f.y0), b = c.At(fx1, fy1);
  const cv::Rect box =
      cv::Rect(
          cv::Point(static_cast<int>(std::ceil(a.x)), static_cast<int>(std::ceil(a.y))),
          cv::Point(static_cast<int>(std::floor(b.x)) + 1, static_cast<int>(std::floor(b.y)) + 1)) &
      cv::Rect(0, 0, c.size.width, c.size.height);
  if (box.empty()) return;
  // Coarse texel (j, i) of the box lies at fine texel ((x − f.x0)·f.ppm, …),
  // which INTER_AREA put at (t + 0.5)·s − 0.5 of the scaled copy.
  const double tx = (c.x0 + box.x / c.ppm - f.x0) * f.ppm;
  const double ty = (c.y0 + box.y / c.ppm - f.y0) * f.ppm;
  cv::Mat m = (cv::Mat_<double>(2, 3) << ratio * sx, 0, (tx + 0.5) * sx - 0.5, 0, ratio * sy,
               (ty + 0.5) * sy - 0.5);
  cv::Mat got;
  cv::warpAffine(soft, got, m, box.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                 cv::BORDER_REPLICATE);
  cv::Mat roi = coarse(box);
  for (int y = 0; y < box.height; ++y) {
    const double py = c.y0 + (box.y + y) / c.ppm;
    const auto* g = got.ptr<cv::Vec3f>(y);
    auto* o = roi.ptr<cv::Vec3f>(y);
    for (int x = 0; x < box.width; ++x) {
      const double px = c.x0 + (box.x + x) / c.ppm;
      const double edge = std::min({px - f.x0, fx1 - px, py - f.y0, fy1 - py});
      const auto w = static_cast<float>(std::clamp(edge / feather, 0.0, 1.0));
      o[x] = o[x] * (1.0f - w) + g[x] * w;
    }
  }
}

// ---------------------------------------------------------------------------
// Things standing on the road, drawn as shaded boxes far to near.

struct Face {
  std::array<cv::Vec3d, 4> p;
  cv::Vec3f colour;
};

// A box's six faces (outward normals), in a frame turned by `heading`.
void AddBox(std::vector<Face>& out, cv::Point2d at, double heading, double x0, double x1, double y0,
            double y1, double z0, double z1, cv::Vec3f colour, double top_in = 0.0) {
  const double ch = std::cos(heading), sh = std::sin(heading);
  auto P = [&](double lx, double ly, double z) {
    return cv::Vec3d(at.x + lx * ch + ly * sh, at.y - lx * sh + ly * ch, z);
  };
  const double t = top_in;
  const cv::Vec3d b00 = P(x0, y0, z0), b10 = P(x1, y0, z0), b11 = P(x1, y1, z0),
                  b01 = P(x0, y1, z0);
  const cv::Vec3d t00 = P(x0 + t, y0 + t * 1.5, z1), t10 = P(x1 - t, y0 + t * 1.5, z1),
                  t11 = P(x1 - t, y1 - t * 2.5, z1), t01 = P(x0 + t, y1 - t * 2.5, z1);
  out.push_back({{b00, b10, t10, t00}, colour});  // back (−y)
  out.push_back({{b11, b01, t01, t11}, colour});  // front (+y)
  out.push_back({{b01, b00, t00, t01}, colour});  // left (−x)
  out.push_back({{b10, b11, t11, t10}, colour});  // right (+x)
  out.push_back({{t00, t10, t11, t01}, colour});  // top
}

struct Shape {
  double depth;
  std::vector<Face> faces;
  int kind = 0;  // 0 boxes, 1 a tree's crown
  cv::Vec3d centre;
  double radius = 0;
  cv::Vec3f colour;
  bool occluder = false;
};

Shape CarShape(const Car& c, Draw& d) {
  Shape s;
  s.occluder = true;  // any car in front of a stripe hides it, parked or not
  const cv::Point2d at(c.x, c.y);
  const cv::Vec3f tyre(25, 25, 28);
  const cv::Vec3f glass(static_cast<float>(d.Uniform(70, 110)),
                        static_cast<float>(d.Uniform(62, 95)),
                        static_cast<float>(d.Uniform(55, 85)));
  for (double lx : {-0.72, 0.72}) {
    for (double ly : {-1.35, 1.35}) {
      AddBox(s.faces, at, c.heading, lx - 0.13, lx + 0.13, ly - 0.32, ly + 0.32, 0.0, 0.62, tyre);
    }
  }
  // Far to near within the car: the bumpers, the body, the cabin.
  AddBox(s.faces, at, c.heading, -0.87, 0.87, -2.24, 2.24, 0.22, 0.38, cv::Vec3f(40, 40, 42));
  const double lower = d.Uniform(0.8, 0.95);
  AddBox(s.faces, at, c.heading, -0.86, 0.86, -2.2, 2.2, 0.34, lower, c.colour, 0.03);
  const double roof = d.Uniform(1.38, 1.55);
  AddBox(s.faces, at, c.heading, -0.78, 0.78, -1.5, 1.05, lower, roof, glass, 0.12);
  AddBox(s.faces, at, c.heading, -0.66, 0.66, -1.1, 0.55, roof - 0.04, roof + 0.02, c.colour);
  // Lamps front and back, and a number plate at the back.
  AddBox(s.faces, at, c.heading, -0.82, -0.55, -2.22, -2.19, 0.62, 0.78, cv::Vec3f(30, 30, 190));
  AddBox(s.faces, at, c.heading, 0.55, 0.82, -2.22, -2.19, 0.62, 0.78, cv::Vec3f(30, 30, 190));
  AddBox(s.faces, at, c.heading, -0.82, -0.55, 2.19, 2.22, 0.62, 0.74, cv::Vec3f(225, 230, 230));
  AddBox(s.faces, at, c.heading, 0.55, 0.82, 2.19, 2.22, 0.62, 0.74, cv::Vec3f(225, 230, 230));
  AddBox(s.faces, at, c.heading, -0.18, 0.18, -2.23, -2.2, 0.4, 0.52, cv::Vec3f(215, 225, 225));
  return s;
}

Shape PersonShape(const Person& p, double heading) {
  Shape s;
  s.occluder = true;
  const cv::Point2d at(p.x, p.y);
  const double k = p.height / 1.72;
  AddBox(s.faces, at, heading, -0.17 * k, -0.02 * k, -0.1, 0.1, 0, 0.85 * k, p.trousers);
  AddBox(s.faces, at, heading, 0.02 * k, 0.17 * k, -0.1, 0.1, 0, 0.85 * k, p.trousers);
  AddBox(s.faces, at, heading, -0.21 * k, 0.21 * k, -0.12, 0.12, 0.83 * k, 1.45 * k, p.shirt);
  AddBox(s.faces, at, heading, -0.28 * k, -0.21 * k, -0.07, 0.07, 0.85 * k, 1.42 * k, p.shirt);
  AddBox(s.faces, at, heading, 0.21 * k, 0.28 * k, -0.07, 0.07, 0.85 * k, 1.42 * k, p.shirt);
  AddBox(s.faces, at, heading, -0.08 * k, 0.08 * k, -0.09, 0.09, 1.45 * k, 1.68 * k, p.skin);
  AddBox(s.faces, at, heading, -0.09 * k, 0.09 * k, -0.1, 0.1, 1.6 * k, 1.72 * k,
         cv::Vec3f(25, 25, 30));
  return s;
}

// Fills a polygon in the picture with a colour, antialiased, and marks it
// in `cover` (when given).
void DrawPolygon(cv::Mat& img, const std::vector<cv::Point2d>& poly, const cv::Vec3f& colour,
                 float opacity, cv::Mat* cover) {
  if (poly.size() < 3) return;
  double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
  for (const auto& p : poly) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  const cv::Rect box =
      cv::Rect(cv::Point(static_cast<int>(std::floor(std::max(x0, -1.0))),
                         static_cast<int>(std::floor(std::max(y0, -1.0)))),
               cv::Point(static_cast<int>(std::ceil(std::min(x1, img.cols + 1.0))) + 1,
                         static_cast<int>(std::ceil(std::min(y1, img.rows + 1.0))) + 1)) &
      cv::Rect(0, 0, img.cols, img.rows);
  if (box.empty()) return;
  cv::Mat m = cv::Mat::zeros(box.size(), CV_8U);
  std::vector<cv::Point> p;
  for (const auto& q : poly) {
    p.emplace_back(static_cast<int>(std::lround(std::clamp(q.x - box.x, -3e4, 3e4) * 16)),
                   static_cast<int>(std::lround(std::clamp(q.y - box.y, -3e4, 3e4) * 16)));
  }
  cv::fillPoly(m, std::vector<std::vector<cv::Point>>{p}, cv::Scalar(255), cv::LINE_AA, 4);
  cv::Mat roi = img(box);
  for (int y = 0; y < box.height; ++y) {
    const auto* a = m.ptr<unsigned char>(y);
    auto* o = roi.ptr<cv::Vec3f>(y);
    for (int x = 0; x < box.width; ++x) {
      if (a[x] == 0) continue;
      const float k = a[x] / 255.0f * opacity;
      o[x] = o[x] * (1.0f - k) + colour * k;
    }
  }
  if (cover != nullptr) {
    cv::Mat c = (*cover)(box);
    c.setTo(255, m > 64);
  }
}

// Clips a polygon to the part in front of the camera and projects it.
std::vector<cv::Point2d> ProjectPolygon(const Camera& cam, const std::vector<cv::Vec3d>& poly) {
  const double near = 0.05;
  std::vector<cv::Vec3d> clipped;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const cv::Vec3d& a = poly[i];
    const cv::Vec3d& b = poly[(i + 1) % poly.size()];
    const double da = cam.Depth(a) - near, db = cam.Depth(b) - near;
    if (da >= 0) clipped.push_back(a);
    if ((da >= 0) != (db >= 0)) clipped.push_back(a + (b - a) * (da / (da - db)));
  }
  std::vector<cv::Point2d> out;
  for (const cv::Vec3d& p : clipped) {
    cv::Point2d q;
    if (cam.Project(p, &q)) out.push_back(q);
  }
  return out;
}

void DrawShape(cv::Mat& img, const Camera& cam, const Sun& sun, const Shape& s, Draw& d,
               double haze_per_m, const cv::Vec3f& haze, cv::Mat* cover) {
  const float fog = static_cast<float>(1.0 - std::exp(-s.depth * haze_per_m));
  if (s.kind == 1) {
    // A crown of leaves: a noisy blob around its centre.
    cv::Point2d c;
    // A crown about the camera, or beside it, is not seen as a blob: left out.
    if (cam.Depth(s.centre) < 2.0 * s.radius || !cam.Project(s.centre, &c)) return;
    const double rad = cam.fpx * s.radius / std::max(0.5, cam.Depth(s.centre));
    const int half = static_cast<int>(rad * 1.4) + 2;
    const cv::Rect box =
        cv::Rect(static_cast<int>(c.x) - half, static_cast<int>(c.y) - half, 2 * half, 2 * half) &
        cv::Rect(0, 0, img.cols, img.rows);
    if (box.empty() || half > 4 * img.cols) return;
    // The leaves' noise, drawn at most 256 texels across and scaled up.
    const cv::Size full(2 * half, 2 * half);
    const int side = std::min(2 * half, 256);
    const double k = static_cast<double>(side) / (2 * half);
    cv::Mat n, light;
    cv::resize(Octaves(d, cv::Size(side, side), std::max(2.0, rad / 5.0 * k), 4), n, full, 0, 0,
               cv::INTER_LINEAR);
    cv::resize(Smooth(d, cv::Size(side, side), std::max(2.0, rad / 3.0 * k)), light, full, 0, 0,
               cv::INTER_LINEAR);
    const cv::Rect local(box.x - (static_cast<int>(c.x) - half),
                         box.y - (static_cast<int>(c.y) - half), box.width, box.height);
    cv::Mat roi = img(box);
    for (int y = 0; y < box.height; ++y) {
      const auto* nv = n.ptr<float>(y + local.y);
      const auto* lv = light.ptr<float>(y + local.y);
      auto* o = roi.ptr<cv::Vec3f>(y);
      for (int x = 0; x < box.width; ++x) {
        const double dx = (x + local.x - half) / rad, dy = (y + local.y - half) / (rad * 0.85);
        const double rr = std::sqrt(dx * dx + dy * dy);
        const double v = 1.0 - rr + nv[x] * 0.35;
        if (v <= 0) continue;
        const float a = static_cast<float>(std::min(1.0, v * 6.0));
        const float shade = static_cast<float>(0.55 + 0.25 * lv[x] - 0.3 * dy * 0.5);
        cv::Vec3f col = s.colour * std::clamp(shade, 0.25f, 1.2f);
        col = col * (1.0f - fog) + haze * fog;
        o[x] = o[x] * (1.0f - a) + col * a;
      }
    }
    return;
  }
  for (const Face& f : s.faces) {
    const cv::Vec3d n = (f.p[1] - f.p[0]).cross(f.p[3] - f.p[0]);
    const cv::Vec3d mid = (f.p[0] + f.p[1] + f.p[2] + f.p[3]) * 0.25;
    if (n.dot(cam.c - mid) <= 0) continue;  // facing away
    const double nn = std::sqrt(n.dot(n));
    if (nn <= 0) continue;
    const double lit = std::max(0.0, n.dot(sun.toward) / nn);
    const double up = std::max(0.0, n[2] / nn);
    const double ambient = sun.kind == Lighting::kOvercast ? 0.75 : 0.55;
    const double diffuse = sun.kind == Lighting::kOvercast ? 0.2 : 0.5;
    cv::Vec3f col = f.colour * static_cast<float>(ambient + diffuse * lit + 0.15 * up);
    col = cv::Vec3f(col[0] * sun.lit[0], col[1] * sun.lit[1], col[2] * sun.lit[2]);
    col = col * (1.0f - fog) + haze * fog;
    const auto poly = ProjectPolygon(cam, {f.p[0], f.p[1], f.p[2], f.p[3]});
    DrawPolygon(img, poly, col, 1.0f, s.occluder ? cover : nullptr);
  }
}

// Power lines between the tops of the poles on one side.
void DrawWires(cv::Mat& img, const Camera& cam, const std::vector<Pole>& poles, double side_x) {
  std::vector<const Pole*> row;
  for (const Pole& p : poles) {
    if ((p.x < 0) == (side_x < 0)) row.push_back(&p);
  }
  std::sort(row.begin(), row.end(), [](const Pole* a, const Pole* b) { return a->y < b->y; });
  for (std::size_t i = 0; i + 1 < row.size(); ++i) {
    for (double dz : {-0.1, -0.6, -1.1}) {
      std::vector<cv::Point> pts;
      for (int k = 0; k <= 24; ++k) {
        const double t = k / 24.0;
        const cv::Vec3d a(row[i]->x, row[i]->y, row[i]->height + dz);
        const cv::Vec3d b(row[i + 1]->x, row[i + 1]->y, row[i + 1]->height + dz);
        cv::Vec3d p = a + (b - a) * t;
        p[2] -= 0.8 * 4 * t * (1 - t);
        cv::Point2d q;
        if (!cam.Project(p, &q)) {
          pts.clear();
          break;
        }
        pts.emplace_back(static_cast<int>(std::lround(q.x * 16)),
                         static_cast<int>(std::lround(q.y * 16)));
      }
      if (pts.size() > 1) {
        cv::polylines(img, std::vector<std::vector<cv::Point>>{pts}, false, cv::Scalar(45, 45, 50),
                      1, cv::LINE_AA, 4);
      }
    }
  }
}

}  // namespace

const char* ViewName(View v) {
  switch (v) {
    case View::kAbove:
      return "above";
    case View::kEye:
      return "eye";
    case View::kDriver:
      return "driver";
  }
  return "above";
}

const char* LightingName(Lighting l) {
  switch (l) {
    case Lighting::kSun:
      return "sun";
    case Lighting::kOvercast:
      return "overcast";
    case Lighting::kDusk:
      return "dusk";
  }
  return "sun";
}

bool ParseView(const std::string& text, View* view) {
  for (View v : {View::kAbove, View::kEye, View::kDriver}) {
    if (text == ViewName(v)) {
      *view = v;
      return true;
    }
  }
  return false;
}

StreetScene RenderStreetScene(const StreetSpec& setup) {
  Draw d(setup.seed ^ 0x3C6EF372FE94F82BULL);
  const cv::Size size(setup.width, setup.height);
  const bool eye = setup.view != View::kDriver;
  StreetTruth truth;
  truth.view = eye ? View::kEye : View::kDriver;

  // The crossing, in metres.
  Street s;
  s.n = setup.stripes > 0 ? setup.stripes : d.Int(3, 12);
  // Rows of many stripes are narrow-striped (a hump's markings): 0.45 m
  // up to 12 stripes, about 0.3 m at 20.
  s.w = d.Uniform(0.4, 0.5) * std::pow(std::min(1.0, 12.0 / s.n), 0.8);
  s.g = s.w * d.Uniform(0.95, 1.05);
  s.len = d.Uniform(3.0, 4.5);
  s.total = s.n * s.w + (s.n - 1) * s.g;
  s.x0 = -s.total / 2.0;
  s.road_l = s.x0 - d.Uniform(0.15, 0.7);
  s.road_r = s.x0 + s.total + d.Uniform(0.15, 0.7);
  s.centre = (s.road_l + s.road_r) / 2.0;
  s.kerb = d.Uniform(0.15, 0.22);
  s.walk_l = s.road_l - s.kerb - d.Uniform(1.5, 4.0);
  s.walk_r = s.road_r + s.kerb + d.Uniform(1.5, 4.0);
  s.face_l = s.walk_l - (d.Chance(0.5) ? 0.0 : d.Uniform(2, 10));
  s.face_r = s.walk_r - (d.Chance(0.5) ? 0.0 : -d.Uniform(2, 10));
  s.drive = d.Chance(0.5) ? 1 : -1;
  const double wear = std::clamp(Pick(setup.wear, d, 0.0, 0.7), 0.0, 1.0);

  // The camera.
  truth.camera_height = Pick(setup.camera_height, d, eye ? 1.45 : 1.2, eye ? 1.8 : 1.45);
  // Most photographs are taken close to the crossing.
  const double near_draw = d.Uniform(0, 1);
  truth.distance = std::isnan(setup.distance) ? (eye ? 4.0 + 8.0 * std::pow(near_draw, 1.4)
                                                     : 6.0 + 16.0 * std::pow(near_draw, 1.8))
                                              : setup.distance;
  s.dist = truth.distance;
  const double half_road = (s.road_r - s.road_l) / 2.0;
  truth.offset = Pick(setup.offset, d,
                      eye ? -0.6 * half_road : s.centre + (s.drive > 0 ? 0.15 : -0.85) * half_road,
                      eye ? 0.6 * half_road : s.centre + (s.drive > 0 ? 0.85 : -0.15) * half_road);
  truth.focal_mm = Pick(setup.focal_mm, d, 24.0, 28.0);
  const double vfov_half =
      std::atan(size.height / 2.0 / (truth.focal_mm / 43.27 * std::hypot(size.width, size.height)));
  const double aim = std::atan2(truth.camera_height, s.dist + s.len / 2.0) / kDeg;
  truth.pitch_deg =
      std::isnan(setup.pitch_deg)
          ? std::clamp(aim + d.Uniform(eye ? -0.5 : -0.35, eye ? 0.15 : 0.1) * vfov_half / kDeg,
                       5.0, 35.0)
          : setup.pitch_deg;
  const double aim_yaw = std::atan2(-truth.offset, s.dist + s.len / 2.0) / kDeg;
  truth.yaw_deg = std::isnan(setup.yaw_deg)
                      ? std::clamp((eye ? aim_yaw : 0.3 * aim_yaw) + d.Uniform(-5, 5), -15.0, 15.0)
                      : setup.yaw_deg;
  truth.roll_deg = Pick(setup.roll_deg, d, eye ? -4.0 : -1.5, eye ? 4.0 : 1.5);
  const Camera cam = MakeCamera(size, truth.camera_height, truth.offset, truth.pitch_deg,
                                truth.yaw_deg, truth.roll_deg, truth.focal_mm);

  // Lighting.
  Sun sun;
  const int light_draw = d.Int(0, 9);  // half sun, three in ten overcast, two dusk
  sun.kind = setup.lighting >= 0 ? static_cast<Lighting>(std::clamp(setup.lighting, 0, 2))
             : light_draw < 5    ? Lighting::kSun
             : light_draw < 8    ? Lighting::kOvercast
                                 : Lighting::kDusk;
  truth.lighting = sun.kind;
  const double az = d.Uniform(0, 2 * CV_PI);
  sun.el = (sun.kind == Lighting::kDusk ? d.Uniform(5, 15) : d.Uniform(25, 65)) * kDeg;
  sun.toward =
      cv::Vec3d(std::cos(az) * std::cos(sun.el), std::sin(az) * std::cos(sun.el), std::sin(sun.el));
  sun.away = cv::Point2d(-std::cos(az), -std::sin(az));
  sun.reach = std::min(8.0, 1.0 / std::tan(sun.el));
  switch (sun.kind) {
    case Lighting::kSun:
      sun.depth = d.Uniform(0.45, 0.6);
      sun.lit = cv::Vec3f(1.0f, 1.0f, 1.02f) * static_cast<float>(d.Uniform(1.0, 1.15));
      sun.shade = cv::Vec3f(1.08f, 0.98f, 0.9f);
      sun.sky_low = cv::Vec3f(235, 225, 215);
      sun.sky_high = cv::Vec3f(225, 180, 130);
      break;
    case Lighting::kOvercast:
      sun.depth = d.Uniform(0.2, 0.35);
      sun.lit = cv::Vec3f(1, 1, 1) * static_cast<float>(d.Uniform(0.85, 1.0));
      sun.shade = cv::Vec3f(1.0f, 1.0f, 1.0f);
      sun.sky_low = cv::Vec3f(225, 224, 222);
      sun.sky_high = cv::Vec3f(200, 196, 192);
      break;
    case Lighting::kDusk:
      sun.depth = d.Uniform(0.3, 0.45);
      sun.lit = cv::Vec3f(0.72f, 0.8f, 0.95f) * static_cast<float>(d.Uniform(0.7, 0.85));
      sun.shade = cv::Vec3f(1.05f, 0.95f, 0.85f);
      sun.sky_low = cv::Vec3f(130, 175, 235);
      sun.sky_high = cv::Vec3f(150, 110, 90);
      break;
  }
  // In shadow only the sky's light is left: darker by the depth, bluer.
  sun.shade =
      cv::Vec3f(sun.shade[0] * sun.lit[0], sun.shade[1] * sun.lit[1], sun.shade[2] * sun.lit[2]) *
      static_cast<float>(1.0 - sun.depth);

  // The road's look.
  const double base = d.Uniform(75, 135);
  const double warm = d.Uniform(-5, 6);
  s.asphalt = Grey(base, warm);
  s.walk_kind = d.Int(0, 2);
  s.walk = s.walk_kind == 2 ? Grey(base * 1.1, warm) : Grey(d.Uniform(135, 180), d.Uniform(-8, 8));
  s.kerb_colour = Grey(d.Uniform(150, 195), d.Uniform(-3, 3));
  s.kerb_paint = d.Chance(0.15) ? d.Int(1, 2) : 0;
  s.yard = d.Chance(0.5) ? cv::Vec3f(static_cast<float>(d.Uniform(50, 70)),
                                     static_cast<float>(d.Uniform(95, 125)),
                                     static_cast<float>(d.Uniform(85, 110)))
                         : Grey(d.Uniform(120, 160), 4);
  const double white = d.Uniform(200, 240);
  s.paint = cv::Vec3f(static_cast<float>(white - d.Uniform(0, 8)), static_cast<float>(white),
                      static_cast<float>(white + d.Uniform(-6, 4)));
  s.centre_kind = d.Int(0, 3);
  s.edge_lines = d.Chance(0.4);
  s.border = d.Chance(0.3);
  s.border_t = d.Uniform(0.15, 0.3);
  s.border_gap = d.Chance(0.5) ? 0.0 : d.Uniform(0.1, 0.4);
  s.stop_t = d.Uniform(0.3, 0.45);
  s.stop_y = d.Chance(0.5) ? s.dist - d.Uniform(1.0, 2.5) : 0.0;
  if (s.stop_y < 1.0) s.stop_y = 0.0;
  s.stop_far = d.Chance(0.4);
  s.manhole = d.Chance(0.3);
  s.second = d.Chance(0.7) ? d.Int(1, 2) : 0;
  {
    const double lane = s.centre + s.drive * half_road / 2.0;
    if (s.dist > 10 && d.Chance(0.6)) {
      s.second_at = cv::Point2d(lane, d.Uniform(4.0, s.dist - 4.5));
      s.second_dir = 1;
    } else {
      s.second_at = cv::Point2d(2 * s.centre - lane, s.dist + s.len + d.Uniform(4, 9));
      s.second_dir = -1;
    }
  }
  s.lanes = s.centre_kind > 0 && s.road_r - s.road_l > 8.5 && d.Chance(0.7);
  s.y_end = s.dist + s.len + d.Uniform(40, 200);
  s.left = Buildings(d, -10, s.y_end, 3, 14);
  s.right = Buildings(d, -10, s.y_end, 3, 14);
  s.end = Buildings(d, s.face_l - 30, s.face_r + 30, 4, 18);

  // Things in the street.
  Things t;
  const int occ = setup.occluder >= 0 ? setup.occluder
                                      : (d.Chance(0.2)   ? 1
                                         : d.Chance(0.2) ? 2
                                                         : 0);
  if (occ == 1) {
    const double lane = s.centre + (d.Chance(0.5) ? 1 : -1) * half_road / 2.0;
    t.cars.push_back({lane + d.Normal(0.2), s.dist + d.Uniform(0.3 * s.len, s.len + 2.0),
                      d.Chance(0.5) ? 0.0 : CV_PI, CarColour(d), true});
  } else if (occ == 2) {
    t.people.push_back(
        {d.Uniform(s.x0, s.x0 + s.total), s.dist + d.Uniform(0.5, s.len - 0.5),
         d.Uniform(1.55, 1.85), ClothColour(d), ClothColour(d),
         cv::Vec3f(static_cast<float>(d.Uniform(90, 160)), static_cast<float>(d.Uniform(120, 180)),
                   static_cast<float>(d.Uniform(160, 215))),
         true});
  }
  const int parked = d.Int(0, 5);
  for (int i = 0; i < parked; ++i) {
    const bool left = d.Chance(0.5);
    t.cars.push_back({left ? s.road_l + 1.1 : s.road_r - 1.1, s.dist + s.len + d.Uniform(6, 60),
                      d.Chance(0.5) ? 0.0 : CV_PI, CarColour(d), false});
  }
  // Traffic beyond the crossing, in both directions.
  const int moving = d.Int(0, 3);
  for (int i = 0; i < moving; ++i) {
    const int lane = d.Chance(0.5) ? 1 : -1;
    t.cars.push_back({s.centre + lane * half_road / 2.0 + d.Normal(0.2),
                      s.dist + s.len + d.Uniform(8, 70), lane == s.drive ? 0.0 : CV_PI,
                      CarColour(d), false});
  }
  const int walkers = d.Int(0, 4);
  for (int i = 0; i < walkers; ++i) {
    const bool left = d.Chance(0.5);
    t.people.push_back(
        {left ? d.Uniform(s.walk_l + 0.4, s.road_l - 0.5)
              : d.Uniform(s.road_r + 0.5, s.walk_r - 0.4),
         d.Uniform(s.dist - 2, s.dist + 40), d.Uniform(1.5, 1.85), ClothColour(d), ClothColour(d),
         cv::Vec3f(static_cast<float>(d.Uniform(90, 160)), static_cast<float>(d.Uniform(120, 180)),
                   static_cast<float>(d.Uniform(160, 215))),
         false});
  }
  // The kerbs stand a little above the road: blocks with a face towards it,
  // as far as they can be told apart.
  {
    const double height = d.Uniform(0.1, 0.16);
    const double block = d.Uniform(0.6, 1.0);
    const cv::Vec3f a = s.kerb_paint == 1 ? cv::Vec3f(30, 190, 225) : s.kerb_colour;
    const cv::Vec3f b = s.kerb_paint > 0 ? Grey(35) : s.kerb_colour * 0.95f;
    int k = 0;
    for (double y = -2; y < std::min(s.y_end, s.dist + s.len + 60.0); y += block, ++k) {
      for (double x : {s.road_l - s.kerb / 2, s.road_r + s.kerb / 2}) {
        t.walls.push_back({x, y, y + block - 0.01, height, s.kerb, k % 2 == 1 ? b : a});
      }
    }
  }
  for (int side : {-1, 1}) {
    const double walk = side < 0 ? s.walk_l : s.walk_r;
    const double face = side < 0 ? s.face_l : s.face_r;
    if (std::abs(face - walk) < 0.5 || !d.Chance(0.75)) continue;
    const int kind = d.Int(0, 2);  // a hedge, a concrete wall, a dark fence
    const cv::Vec3f colour = kind == 0   ? cv::Vec3f(static_cast<float>(d.Uniform(30, 50)),
                                                     static_cast<float>(d.Uniform(75, 105)),
                                                     static_cast<float>(d.Uniform(45, 70)))
                             : kind == 1 ? Grey(d.Uniform(150, 190), 5)
                                         : Grey(d.Uniform(50, 80));
    const double height = kind == 0 ? d.Uniform(0.8, 1.6) : d.Uniform(0.6, 1.4);
    const double thick = kind == 2 ? 0.06 : d.Uniform(0.2, 0.6);
    for (double y = -5; y < s.y_end;) {
      const double len = std::min(d.Uniform(4, 10), s.y_end - y);
      t.walls.push_back({walk + side * (thick / 2 + 0.05), y, y + len, height, thick, colour});
      y += len + (d.Chance(0.3) ? d.Uniform(1.5, 4) : 0.0);
    }
  }
  if (d.Chance(0.7)) {
    const bool left = d.Chance(0.5);
    const double x = left ? s.road_l - s.kerb - 0.4 : s.road_r + s.kerb + 0.4;
    const double gap = d.Uniform(25, 40);
    for (double y = d.Uniform(2, 20); y < s.y_end - 5; y += gap) {
      t.poles.push_back({x, y, d.Uniform(7, 10), d.Uniform(0.13, 0.18), Grey(d.Uniform(120, 160))});
    }
  }
  for (int side : {-1, 1}) {
    if (!d.Chance(0.55)) continue;
    const double x = side < 0 ? s.road_l - s.kerb - 0.8 : s.road_r + s.kerb + 0.8;
    const cv::Vec3f leaves(static_cast<float>(d.Uniform(30, 60)),
                           static_cast<float>(d.Uniform(80, 120)),
                           static_cast<float>(d.Uniform(50, 80)));
    const double gap = d.Uniform(6, 11);
    for (double y = d.Uniform(3, 10); y < s.y_end - 5; y += gap * d.Uniform(0.8, 1.2)) {
      t.trees.push_back({x, y, d.Uniform(2.2, 3.2), d.Uniform(4.0, 6.5), d.Uniform(2.0, 3.5),
                         leaves * static_cast<float>(d.Uniform(0.8, 1.2))});
    }
  }

  // The nearest ground the frame shows.
  double near_y = 1e9;
  for (int k = 0; k <= 40; ++k) {
    for (const cv::Point2d& p : {cv::Point2d(k * (size.width - 1) / 40.0, size.height - 1.0),
                                 cv::Point2d(0.0, k * (size.height - 1) / 40.0),
                                 cv::Point2d(size.width - 1.0, k * (size.height - 1) / 40.0)}) {
      const cv::Vec3d ray = cam.Ray(p.x, p.y);
      if (ray[2] < -1e-6) near_y = std::min(near_y, cam.c[1] + ray[1] * (-cam.c[2] / ray[2]));
    }
  }
  near_y = std::clamp(near_y - 0.5, -2.0, s.dist - 2.0);

  // The ground in three rasters: the crossing and a metre around it, fine;
  // the street near it; the rest of the street, coarse. Each coarser one
  // holds the finer one scaled down, so that they meet without a seam.
  const double mag = cam.fpx / std::max(2.0, std::hypot(s.dist, cam.c[2]));
  const double fx0 = std::max(s.face_l, s.x0 - 1.2), fx1 = std::min(s.face_r, s.x0 + s.total + 1.2);
  const double fy0 = std::max(near_y, s.dist - 1.5), fy1 = s.dist + s.len + 1.5;
  const double ppm_fine = std::clamp(
      std::min(
          {mag * 0.9, std::sqrt(std::min(1.0 * size.area(), 3e6) / ((fx1 - fx0) * (fy1 - fy0)))}),
      20.0, 600.0);
  const Raster fine_r = MakeRaster(fx0, fx1, fy0, fy1, ppm_fine);
  const double near_end = s.dist + s.len + 8.0;
  const double area_near = (s.face_r - s.face_l + 2) * (near_end - near_y);
  const double ppm_near = std::clamp(
      std::min(ppm_fine, std::sqrt(std::min(0.5 * size.area(), 2e6) / area_near)), 10.0, 600.0);
  const Raster near_r = MakeRaster(s.face_l - 1, s.face_r + 1, near_y, near_end, ppm_near);
  const double switch_y = near_end - 1.5;
  const double switch_range = std::hypot(switch_y, cam.c[2]);
  const double foot_switch = switch_range / cam.fpx * std::sqrt(switch_range / cam.c[2]);
  const double area_far = (s.face_r - s.face_l + 2) * (s.y_end + 1 - near_y);
  const double ppm_far =
      std::clamp(std::min(1.5 / foot_switch, std::sqrt(1e6 / area_far)), 4.0, ppm_near);
  const Raster far_r = MakeRaster(s.face_l - 1, s.face_r + 1, near_y, s.y_end + 1, ppm_far);
  CrossingTruth ct;
  Draw dfine(setup.seed * 31 + 6);
  Draw f1(setup.seed * 31 + 5);
  const cv::Mat fine_img = PaintGround(dfine, f1, s, sun, t, fine_r, true, wear, &ct);
  Draw dn(setup.seed * 31 + 7);
  Draw f2(setup.seed * 31 + 5);
  cv::Mat near_img = PaintGround(dn, f2, s, sun, t, near_r, false, wear, nullptr);
  Paste(fine_img, fine_r, near_img, near_r, 0.5);
  Draw dfar(setup.seed * 31 + 8);
  Draw f3(setup.seed * 31 + 5);
  cv::Mat far_img = PaintGround(dfar, f3, s, sun, t, far_r, false, wear, nullptr);
  Paste(near_img, near_r, far_img, far_r, 2.0);

  // Facades: left, right, and across the street's end.
  const double face_ppm = std::clamp(cam.fpx / 25.0, 12.0, 45.0);
  const double side_len = s.y_end + 10;
  const double fp_side = std::min(face_ppm, std::sqrt(1.5e6 / (side_len * kSkyTop)));
  const cv::Mat left_img =
      PaintFacades(d, s.left, -10, side_len, fp_side,
                   static_cast<float>(0.55 + 0.5 * std::max(0.0, sun.toward[0])));
  const cv::Mat right_img =
      PaintFacades(d, s.right, -10, side_len, fp_side,
                   static_cast<float>(0.55 + 0.5 * std::max(0.0, -sun.toward[0])));
  const double end_from = s.face_l - 30, end_len = s.face_r - s.face_l + 60;
  const cv::Mat end_img =
      PaintFacades(d, s.end, end_from, end_len, fp_side,
                   static_cast<float>(0.55 + 0.5 * std::max(0.0, -sun.toward[1])));
  auto facade_raster = [&](double from, const cv::Mat& img) {
    Raster r;
    r.x0 = from;
    r.y0 = -kSkyTop;
    r.ppm = fp_side;
    r.size = img.size();
    return r;
  };
  std::vector<Surface> surfaces;
  surfaces.push_back(MakeSurface(fine_img, fine_r));
  surfaces.push_back(MakeSurface(near_img, near_r));
  surfaces.push_back(MakeSurface(far_img, far_r));
  surfaces.push_back(MakeSurface(left_img, facade_raster(-10, left_img)));
  surfaces.push_back(MakeSurface(right_img, facade_raster(-10, right_img)));
  surfaces.push_back(MakeSurface(end_img, facade_raster(end_from, end_img)));
  enum { kFine = 1, kNear, kFar, kLeft, kRight, kEnd };

  // Trace every pixel: which surface it sees, where, at which level.
  Hits hits(size);
  const cv::Vec3d c = cam.c;
  const double in_x0 = fx0 + 0.6, in_x1 = fx1 - 0.6, in_y0 = fy0 + 0.6, in_y1 = fy1 - 0.6;
  const cv::Vec3d step = cam.r / cam.fpx;
  for (int y = 0; y < size.height; ++y) {
    const cv::Vec3d row = cam.Ray(0, y);
    auto* id = hits.id.ptr<unsigned char>(y);
    auto* u = hits.u.ptr<float>(y);
    auto* v = hits.v.ptr<float>(y);
    auto* lod = hits.lod.ptr<float>(y);
    auto* rg = hits.range.ptr<float>(y);
    auto* st = hits.stripe.ptr<unsigned char>(y);
    for (int x = 0; x < size.width; ++x) {
      const cv::Vec3d ray = row + step * static_cast<double>(x);
      const double len = std::sqrt(ray.dot(ray));
      double best = std::numeric_limits<double>::infinity();
      int which = 0;
      double cosine = 1;
      cv::Vec3d hit;
      if (ray[2] < -1e-9) {
        const double tg = -c[2] / ray[2];
        const cv::Vec3d p = c + ray * tg;
        if (p[1] < s.y_end && p[0] > s.face_l && p[0] < s.face_r) {
          best = tg;
          which = p[0] > in_x0 && p[0] < in_x1 && p[1] > in_y0 && p[1] < in_y1 ? kFine
                  : p[1] < switch_y && p[1] >= near_r.y0                       ? kNear
                                                                               : kFar;
          cosine = -ray[2] / len;
          hit = p;
        }
      }
      if (ray[0] != 0.0) {
        const bool left = ray[0] < 0;
        const double tw = ((left ? s.face_l : s.face_r) - c[0]) / ray[0];
        if (tw > 0 && tw < best) {
          const cv::Vec3d p = c + ray * tw;
          if (p[1] > -10 && p[1] < s.y_end && p[2] < HeightAt(left ? s.left : s.right, p[1])) {
            best = tw;
            which = left ? kLeft : kRight;
            cosine = std::abs(ray[0]) / len;
            hit = p;
          }
        }
      }
      if (ray[1] > 0) {
        const double te = (s.y_end - c[1]) / ray[1];
        if (te > 0 && te < best) {
          const cv::Vec3d p = c + ray * te;
          if (p[0] > s.face_l && p[0] < s.face_r && p[2] < HeightAt(s.end, p[0])) {
            best = te;
            which = kEnd;
            cosine = ray[1] / len;
            hit = p;
          }
        }
      }
      id[x] = static_cast<unsigned char>(which);
      if (which == 0) continue;
      const double range = best * len;
      rg[x] = static_cast<float>(range);
      const Surface& surf = surfaces[static_cast<std::size_t>(which - 1)];
      const Raster& r = surf.r;
      // The footprint: a pixel's width at that range, stretched by the
      // slant (the geometric mean of the two axes).
      const double foot = range / cam.fpx / std::sqrt(std::max(1e-4, cosine));
      const float l = std::clamp(static_cast<float>(std::log2(std::max(1e-9, foot * r.ppm))), 0.0f,
                                 static_cast<float>(surf.levels.size() - 1));
      lod[x] = l;
      if (which <= kFar) {
        u[x] = static_cast<float>((hit[0] - r.x0) * r.ppm);
        v[x] = static_cast<float>((hit[1] - r.y0) * r.ppm);
        const double along = hit[0] - s.x0;
        const int i = static_cast<int>(std::floor(along / (s.w + s.g)));
        if (i >= 0 && i < s.n && along - i * (s.w + s.g) < s.w && hit[1] >= s.dist &&
            hit[1] <= s.dist + s.len)
          st[x] = 255;
      } else {
        u[x] = static_cast<float>(((which == kEnd ? hit[0] : hit[1]) - r.x0) * r.ppm);
        v[x] = static_cast<float>((-hit[2] - r.y0) * r.ppm);
      }
    }
  }
  // The sky, then every surface.
  cv::Mat img(size, CV_32FC3, cv::Scalar::all(0));
  {
    // Clouds: drawn small and scaled up (they are soft).
    const cv::Size small(std::max(8, size.width / 8), std::max(8, size.height / 8));
    const cv::Mat clouds = Octaves(d, small, small.width / 4.0, 4);
    const float to_small = static_cast<float>(small.width) / static_cast<float>(size.width);
    const double cover = sun.kind == Lighting::kOvercast ? 0.6 : d.Uniform(0.0, 0.5);
    for (int y = 0; y < size.height; ++y) {
      const auto* id = hits.id.ptr<unsigned char>(y);
      auto* o = img.ptr<cv::Vec3f>(y);
      const int cy = std::min(small.height - 1, static_cast<int>(static_cast<float>(y) * to_small));
      const auto* cl_row = clouds.ptr<float>(cy);
      for (int x = 0; x < size.width; ++x) {
        if (id[x] != 0) continue;
        const float cx =
            std::min(static_cast<float>(small.width - 1.001f), static_cast<float>(x) * to_small);
        const int cx0 = static_cast<int>(cx);
        const float cf = cx - static_cast<float>(cx0);
        const float cl_here = cl_row[cx0] * (1.0f - cf) + cl_row[cx0 + 1] * cf;
        const cv::Vec3d ray = cam.Ray(x, y);
        const double el = std::max(0.0, ray[2] / std::sqrt(ray.dot(ray)));
        const float k = static_cast<float>(std::min(1.0, std::sqrt(el * 2.5)));
        cv::Vec3f col = sun.sky_low * (1.0f - k) + sun.sky_high * k;
        const float cloud =
            static_cast<float>(std::clamp((cl_here * 0.8 + cover - 0.4) * 1.5, 0.0, 1.0));
        const cv::Vec3f white =
            sun.kind == Lighting::kDusk
                ? cv::Vec3f(150, 170, 210)
                : cv::Vec3f(240, 240, 240) * static_cast<float>(0.85 + 0.15 * cl_here);
        o[x] = col * (1.0f - cloud) + white * cloud;
      }
    }
  }
  Sample(surfaces, hits, img);

  // Haze with distance.
  const double haze_per_m = d.Chance(0.3) ? d.Uniform(0.006, 0.015) : d.Uniform(0.0005, 0.006);
  const cv::Vec3f haze = sun.sky_low * 0.95f;
  for (int y = 0; y < size.height; ++y) {
    const auto* id = hits.id.ptr<unsigned char>(y);
    const auto* rg = hits.range.ptr<float>(y);
    auto* o = img.ptr<cv::Vec3f>(y);
    for (int x = 0; x < size.width; ++x) {
      if (id[x] == 0) continue;
      const float f = 1.0f - std::exp(-rg[x] * static_cast<float>(haze_per_m));
      o[x] = o[x] * (1.0f - f) + haze * f;
    }
  }

  // Things standing in the street, far to near.
  std::vector<Shape> shapes;
  for (const Car& car : t.cars) {
    Shape sh = CarShape(car, d);
    sh.depth = std::hypot(car.x - c[0], car.y - c[1]);
    shapes.push_back(std::move(sh));
  }
  for (const Person& p : t.people) {
    Shape sh = PersonShape(p, d.Uniform(0, 2 * CV_PI));
    sh.depth = std::hypot(p.x - c[0], p.y - c[1]);
    shapes.push_back(std::move(sh));
  }
  for (const Wall& w : t.walls) {
    Shape sh;
    const double mid = (w.y0 + w.y1) / 2;
    AddBox(sh.faces, {w.x, mid}, 0.0, -w.thick / 2, w.thick / 2, w.y0 - mid, w.y1 - mid, 0,
           w.height, w.colour);
    sh.depth = std::hypot(w.x - c[0], std::clamp(c[1], w.y0, w.y1) - c[1]) + 0.5 * (w.y1 - w.y0);
    shapes.push_back(std::move(sh));
  }
  for (const Pole& p : t.poles) {
    Shape sh;
    AddBox(sh.faces, {p.x, p.y}, 0.0, -p.radius, p.radius, -p.radius, p.radius, 0, p.height,
           p.colour);
    sh.depth = std::hypot(p.x - c[0], p.y - c[1]);
    shapes.push_back(std::move(sh));
  }
  for (const Tree& tr : t.trees) {
    Shape trunk;
    AddBox(trunk.faces, {tr.x, tr.y}, 0.3, -0.13, 0.13, -0.13, 0.13, 0, tr.crown_z,
           cv::Vec3f(45, 60, 75));
    trunk.depth = std::hypot(tr.x - c[0], tr.y - c[1]) + 0.01;
    shapes.push_back(std::move(trunk));
    Shape crown;
    crown.kind = 1;
    crown.centre = cv::Vec3d(tr.x, tr.y, tr.crown_z);
    crown.radius = tr.crown_r;
    crown.colour = tr.leaves;
    crown.depth = std::hypot(tr.x - c[0], tr.y - c[1]);
    shapes.push_back(std::move(crown));
  }
  std::stable_sort(shapes.begin(), shapes.end(),
                   [](const Shape& a, const Shape& b) { return a.depth > b.depth; });
  cv::Mat cover = cv::Mat::zeros(size, CV_8U);
  for (const Shape& sh : shapes) DrawShape(img, cam, sun, sh, d, haze_per_m, haze, &cover);
  DrawWires(img, cam, t.poles, -1);
  DrawWires(img, cam, t.poles, 1);

  // The camera: vignetting, softness, noise.
  {
    const double vig = d.Uniform(0.05, 0.25);
    const double r2 = cam.cx * cam.cx + cam.cy * cam.cy;
    for (int y = 0; y < size.height; ++y) {
      auto* o = img.ptr<cv::Vec3f>(y);
      for (int x = 0; x < size.width; ++x) {
        const double q = ((x - cam.cx) * (x - cam.cx) + (y - cam.cy) * (y - cam.cy)) / r2;
        o[x] *= static_cast<float>(1.0 - vig * q);
      }
    }
  }
  const double scale = std::sqrt(static_cast<double>(size.area()) / (1600.0 * 1200.0));
  // The lens's softness, then sensor noise: mostly in brightness, some in
  // colour at a coarser grain (in 8 bits: the picture is final by now).
  StreetScene out;
  img.convertTo(out.image, CV_8UC3);
  {
    const double sigma = d.Uniform(0.45, 1.1) * std::max(1.0, scale * 0.8);
    const int ksize = 2 * static_cast<int>(std::ceil(2.0 * sigma)) + 1;
    cv::GaussianBlur(out.image, out.image, cv::Size(ksize, ksize), sigma);
  }
  {
    const double sigma = d.Uniform(1.5, sun.kind == Lighting::kDusk ? 6.0 : 3.5);
    // Brightness noise from a tile of a prime size, shifted on every
    // repeat, so that no pattern lines up.
    constexpr int kTile = 509;
    const cv::Mat luma = Grain(d, cv::Size(kTile, kTile), sigma * std::sqrt(3.0));
    const cv::Size half(std::max(1, size.width / 2), std::max(1, size.height / 2));
    cv::Mat chroma(half, CV_32FC3);
    d.rng().fill(chroma, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(sigma * 0.5));
    for (int y = 0; y < size.height; ++y) {
      auto* o = out.image.ptr<cv::Vec3b>(y);
      const auto* l = luma.ptr<float>(y % kTile);
      const auto* ch = chroma.ptr<cv::Vec3f>(std::min(half.height - 1, y / 2));
      const int shift = 131 * (y / kTile);
      for (int x = 0; x < size.width; ++x) {
        const float n = l[(x + shift) % kTile];
        for (int k = 0; k < 3; ++k)
          o[x][k] = cv::saturate_cast<unsigned char>(o[x][k] + n +
                                                     ch[std::min(half.width - 1, x / 2)][k]);
      }
    }
  }
  // The phone's rendering: exposure, white balance and a gentle S-curve.
  {
    const double exposure = d.Uniform(0.9, 1.12);
    const double gamma = d.Uniform(0.85, 1.1);
    const double contrast = d.Uniform(0.0, 0.35);
    const std::array<double, 3> balance = {d.Uniform(0.94, 1.06), 1.0, d.Uniform(0.94, 1.06)};
    cv::Mat lut(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i) {
      for (int k = 0; k < 3; ++k) {
        double v =
            std::clamp(i / 255.0 * exposure * balance[static_cast<std::size_t>(k)], 0.0, 1.0);
        v = std::pow(v, gamma);
        v = v + contrast * v * (1 - v) * (2 * v - 1);
        lut.at<cv::Vec3b>(0, i)[k] = cv::saturate_cast<unsigned char>(v * 255.0);
      }
    }
    cv::LUT(out.image, lut, out.image);
  }
  truth.quality = setup.quality >= 0 ? setup.quality : d.Int(70, 95);

  // The truth: which stripes the frame shows, their wear in the plane.
  truth.stripes = s.n;
  truth.stripe_width = s.w;
  truth.gap = s.g;
  truth.stripe_length = s.len;
  double intact = 0, paint = 0, intact_all = 0, paint_all = 0;
  std::vector<cv::Point2d> mids;
  for (int i = 0; i < s.n; ++i) {
    const double x = s.x0 + i * (s.w + s.g);
    int in = 0, all = 0;
    for (int a = 0; a <= 16; ++a) {
      for (int b = 0; b <= 32; ++b) {
        cv::Point2d q;
        ++all;
        if (cam.Project(cv::Vec3d(x + s.w * a / 16.0, s.dist + s.len * b / 32.0, 0), &q) &&
            q.x >= 0 && q.y >= 0 && q.x <= size.width - 1 && q.y <= size.height - 1)
          ++in;
      }
    }
    const double share = static_cast<double>(in) / all;
    truth.stripe_in_frame_share.push_back(share);
    if (in < all) truth.cut = true;
    intact_all += ct.intact[static_cast<std::size_t>(i)];
    paint_all += ct.paint[static_cast<std::size_t>(i)];
    if (share >= 0.5) {
      ++truth.stripes_in_frame;
      intact += ct.intact[static_cast<std::size_t>(i)];
      paint += ct.paint[static_cast<std::size_t>(i)];
      cv::Point2d q;
      if (cam.Project(cv::Vec3d(x + s.w / 2, s.dist + s.len / 2, 0), &q)) mids.push_back(q);
    }
  }
  // The tool counts a whole row of k stripes as k + 1.
  truth.design_count = truth.stripes_in_frame > 0 ? truth.stripes_in_frame + 1 : 0;
  truth.wear_percent = intact > 0 ? (1.0 - paint / intact) * 100.0 : 0.0;
  truth.wear_all_percent = intact_all > 0 ? (1.0 - paint_all / intact_all) * 100.0 : 0.0;
  if (mids.size() >= 2) {
    const cv::Point2d dlt = mids.back() - mids.front();
    truth.tilt_deg = std::atan2(-dlt.y, dlt.x) / kDeg;
  }
  const std::array<cv::Vec3d, 4> corners = {
      cv::Vec3d(s.x0, s.dist, 0), cv::Vec3d(s.x0 + s.total, s.dist, 0),
      cv::Vec3d(s.x0 + s.total, s.dist + s.len, 0), cv::Vec3d(s.x0, s.dist + s.len, 0)};
  for (std::size_t k = 0; k < 4; ++k) cam.Project(corners[k], &truth.row_corners[k]);
  truth.hidden = cv::countNonZero(cover & hits.stripe) > 0;
  out.truth = truth;
  return out;
}

}  // namespace cw::scene
