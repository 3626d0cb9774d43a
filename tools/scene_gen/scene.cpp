#include "scene_gen/scene.h"

#include "scene_gen/draw.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace cw::scene {
namespace {

using detail::Blurred;
using detail::Draw;
using detail::Fractal;
using detail::Pick;
using detail::PixelNoise;
using detail::SmoothNoise;
using detail::WearLimit;

// Multiplies every channel of a float BGR image by a one-channel factor.
void Shade(cv::Mat& bgr, const cv::Mat& factor) {
  cv::Mat f3;
  cv::merge(std::vector<cv::Mat>{factor, factor, factor}, f3);
  cv::multiply(bgr, f3, bgr);
}

// img = img·(1 − a) + colour·a for a one-channel alpha a in [0, 1].
void Blend(cv::Mat& bgr, const cv::Mat& alpha, const cv::Mat& colour) {
  cv::Mat a3;
  cv::merge(std::vector<cv::Mat>{alpha, alpha, alpha}, a3);
  cv::Mat inv = cv::Scalar::all(1.0) - a3;
  cv::multiply(bgr, inv, bgr);
  cv::Mat c;
  cv::multiply(colour, a3, c);
  bgr += c;
}

void BlendColour(cv::Mat& bgr, const cv::Mat& alpha, cv::Scalar colour) {
  Blend(bgr, alpha, cv::Mat(bgr.size(), CV_32FC3, colour));
}

// The ground frame: the road drawn level and without perspective, larger
// than the photograph so that tilt and perspective never show its border.
// `view` is the part that the photograph would show at zero tilt and no
// perspective.
struct Ground {
  cv::Size size;
  cv::Rect view;
};

Ground MakeGround(cv::Size photo) {
  Ground g;
  const int mx = photo.width * 3 / 10;
  const int my = photo.height * 3 / 10;
  g.size = cv::Size(photo.width + 2 * mx, photo.height + 2 * my);
  g.view = cv::Rect(mx, my, photo.width, photo.height);
  return g;
}

cv::Mat Asphalt(Draw& d, cv::Size size, double scale) {
  // Base colour: mid to dark grey with a slight warm or cool tint.
  const double base = d.Uniform(70, 110);
  const double tint = d.Uniform(-8, 8);
  const cv::Scalar colour(base + tint, base + d.Uniform(-2, 2), base - tint * 0.7);
  cv::Mat img(size, CV_32FC3, colour);

  // Large-scale patchiness, aggregate grain and per-pixel grain.
  cv::Mat tone = Fractal(d, size, 160 * scale, 4) * (base * 0.07);
  tone += Blurred(PixelNoise(d, size, 1.0), 1.2 * scale) * (base * 0.25);
  tone += PixelNoise(d, size, d.Uniform(5, 10));
  cv::Mat tone3;
  cv::merge(std::vector<cv::Mat>{tone, tone, tone}, tone3);
  img += tone3;

  // Light stones of the aggregate.
  cv::Mat stones = PixelNoise(d, size, 1.0);
  cv::threshold(stones, stones, 2.6, 1.0, cv::THRESH_BINARY);
  BlendColour(img, Blurred(stones, 0.6) * 0.5, cv::Scalar::all(base + 45));

  // Stains: dark (oil, water) and light (dust) blotches.
  const int stains = d.Int(3, 9);
  cv::Mat stain = cv::Mat::zeros(size, CV_32F);
  for (int i = 0; i < stains; ++i) {
    const cv::Point c(d.Int(0, size.width - 1), d.Int(0, size.height - 1));
    const cv::Size axes(static_cast<int>(d.Uniform(30, 160) * scale),
                        static_cast<int>(d.Uniform(20, 90) * scale));
    cv::ellipse(stain, c, axes, d.Uniform(0, 180), 0, 360, cv::Scalar(d.Uniform(-1, 0.6)),
                cv::FILLED);
  }
  stain = Blurred(stain, 25 * scale);
  cv::Mat dark = cv::max(-stain, 0.0) * 0.35;
  cv::Mat light = cv::max(stain, 0.0) * 0.15;
  Shade(img, cv::Scalar::all(1.0) - dark);
  BlendColour(img, light, cv::Scalar::all(base + 50));

  // Cracks: jagged dark lines.
  const int cracks = d.Int(2, 7);
  cv::Mat crack = cv::Mat::zeros(size, CV_32F);
  for (int i = 0; i < cracks; ++i) {
    cv::Point2d p(d.Uniform(0, size.width), d.Uniform(0, size.height));
    double heading = d.Uniform(0, 2 * CV_PI);
    const int steps = d.Int(10, 40);
    for (int s = 0; s < steps; ++s) {
      heading += d.Normal(0.5);
      const double step = d.Uniform(8, 25) * scale;
      const cv::Point2d q = p + cv::Point2d(std::cos(heading), std::sin(heading)) * step;
      cv::line(crack, p, q, cv::Scalar(1.0), std::max(1, static_cast<int>(d.Uniform(1, 3) * scale)),
               cv::LINE_AA);
      p = q;
    }
  }
  Shade(img, cv::Scalar::all(1.0) - Blurred(crack, 0.8) * 0.55);
  return img;
}

struct Layout {
  int n = 0;
  double width = 0, gap = 0, length = 0;
  double x0 = 0, y0 = 0;  // top-left of the first stripe in the ground frame
};

// The intact paint (ragged at the edges), one-channel float in [0, 1], and
// each stripe's index (−1 outside) for per-stripe wear.
void PaintStripes(Draw& d, const Layout& l, cv::Size size, double scale, cv::Mat* intact,
                  cv::Mat* index) {
  cv::Mat hard = cv::Mat::zeros(size, CV_32F);
  *index = cv::Mat(size, CV_8S, cv::Scalar(-1));
  for (int i = 0; i < l.n; ++i) {
    const double x = l.x0 + i * (l.width + l.gap);
    // Hand-painted stripes are never quite square: a small skew of the ends.
    const double dy_top = d.Normal(l.length * 0.01);
    const double dy_bottom = d.Normal(l.length * 0.01);
    std::vector<cv::Point> quad = {
        cv::Point(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(l.y0 + dy_top))),
        cv::Point(static_cast<int>(std::lround(x + l.width)),
                  static_cast<int>(std::lround(l.y0 - dy_top))),
        cv::Point(static_cast<int>(std::lround(x + l.width)),
                  static_cast<int>(std::lround(l.y0 + l.length + dy_bottom))),
        cv::Point(static_cast<int>(std::lround(x)),
                  static_cast<int>(std::lround(l.y0 + l.length - dy_bottom)))};
    cv::fillConvexPoly(hard, quad, cv::Scalar(1.0));
    cv::fillConvexPoly(*index, quad, cv::Scalar(i));
  }
  // Ragged edges: blur and re-threshold with a little noise.
  // The noise is held within +-0.3 so that it never paints away from a stripe.
  cv::Mat ragged = cv::max(cv::min(SmoothNoise(d, size, 3.0 * scale) * 0.12, 0.3), -0.3);
  cv::Mat soft = Blurred(hard, 1.5 * scale) + ragged;
  cv::threshold(soft, soft, 0.5, 1.0, cv::THRESH_BINARY);
  *intact = soft;
}

// The wear score: the higher, the sooner the paint there is gone. Blotches,
// tyre-track bands along the traffic (along the stripes) and speckle, mixed
// in proportions drawn per scene, plus a per-stripe bias.
cv::Mat WearScore(Draw& d, const Layout& l, cv::Size size, const cv::Mat& index) {
  const double w_blot = d.Uniform(0.2, 1.0);
  const double w_track = d.Chance(0.7) ? d.Uniform(0.3, 1.2) : 0.0;
  const double w_speck = d.Uniform(0.15, 0.8);
  cv::Mat score = Fractal(d, size, std::max(6.0, l.width * 0.5), 3) * w_blot;

  if (w_track > 0) {
    // Two wheel paths about 1.6 m apart (a stripe plus gap is about 0.9 m),
    // and sometimes a second vehicle's pair.
    cv::Mat track = cv::Mat::zeros(size, CV_32F);
    const double period = l.width + l.gap;
    const int pairs = d.Int(1, 2);
    const double total = l.n * period;
    for (int p = 0; p < pairs; ++p) {
      const double first = l.x0 + d.Uniform(0.0, std::max(1.0, total - 1.8 * period));
      for (double x : {first, first + 1.8 * period}) {
        const int half = std::max(2, static_cast<int>(l.width * d.Uniform(0.15, 0.3)));
        cv::rectangle(track, cv::Point(static_cast<int>(x) - half, 0),
                      cv::Point(static_cast<int>(x) + half, size.height - 1), cv::Scalar(1.0),
                      cv::FILLED);
      }
    }
    track = Blurred(track, std::max(2.0, l.width * 0.12));
    cv::Mat along = SmoothNoise(d, size, std::max(8.0, l.length * 0.3)) * 0.3 + 1.0;
    cv::multiply(track, along, track);
    score += track * (w_track * 2.0);
  }
  score += Blurred(PixelNoise(d, size, 1.0), 0.7) * (w_speck * 1.2);

  // Stripes nearer the wheels or older repaints wear faster.
  std::vector<float> bias(static_cast<std::size_t>(l.n));
  for (float& b : bias) b = static_cast<float>(d.Normal(0.12));
  for (int y = 0; y < size.height; ++y) {
    const auto* idx = index.ptr<signed char>(y);
    auto* s = score.ptr<float>(y);
    for (int x = 0; x < size.width; ++x) {
      if (idx[x] >= 0) s[x] += bias[static_cast<std::size_t>(idx[x])];
    }
  }
  return score;
}

// Removes the `wear` share of the intact paint: the pixels with the highest
// score go first.
cv::Mat ApplyWear(const cv::Mat& intact, const cv::Mat& score, double wear) {
  cv::Mat paint = intact.clone();
  if (wear <= 0.0) return paint;
  std::vector<float> values;
  for (int y = 0; y < intact.rows; ++y) {
    const auto* m = intact.ptr<float>(y);
    const auto* s = score.ptr<float>(y);
    for (int x = 0; x < intact.cols; ++x) {
      if (m[x] > 0.5f) values.push_back(s[x]);
    }
  }
  if (values.empty()) return paint;
  const float limit = WearLimit(&values, wear);
  for (int y = 0; y < paint.rows; ++y) {
    auto* m = paint.ptr<float>(y);
    const auto* s = score.ptr<float>(y);
    for (int x = 0; x < paint.cols; ++x) {
      if (s[x] >= limit) m[x] = 0.0f;
    }
  }
  return paint;
}

// The ground frame to the photograph: perspective (the far, upper side
// narrower and slightly compressed), then the in-plane tilt about the
// photograph's centre.
cv::Mat ViewTransform(const Ground& g, cv::Size photo, double perspective, double tilt_deg) {
  const float w = static_cast<float>(photo.width);
  const float h = static_cast<float>(photo.height);
  const float vx = static_cast<float>(g.view.x);
  const float vy = static_cast<float>(g.view.y);
  const std::array<cv::Point2f, 4> src = {cv::Point2f(vx, vy), cv::Point2f(vx + w, vy),
                                          cv::Point2f(vx + w, vy + h), cv::Point2f(vx, vy + h)};
  const float inset = static_cast<float>(perspective) * w / 2.0f;
  const float squash = static_cast<float>(perspective) * h * 0.3f;
  const std::array<cv::Point2f, 4> dst = {cv::Point2f(inset, squash),
                                          cv::Point2f(w - inset, squash), cv::Point2f(w, h),
                                          cv::Point2f(0, h)};
  cv::Mat hp = cv::getPerspectiveTransform(src.data(), dst.data());
  cv::Mat r2 = cv::getRotationMatrix2D(cv::Point2f(w / 2.0f, h / 2.0f), -tilt_deg, 1.0);
  cv::Mat hr = cv::Mat::eye(3, 3, CV_64F);
  r2.copyTo(hr(cv::Rect(0, 0, 3, 2)));
  return hr * hp;
}

cv::Mat Warp(const cv::Mat& m, const cv::Mat& h, cv::Size photo) {
  cv::Mat out;
  cv::warpPerspective(m, out, h, photo, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  return out;
}

cv::Scalar SaturatedColour(Draw& d) {
  static const std::array<cv::Scalar, 6> colours = {
      cv::Scalar(30, 30, 190), cv::Scalar(160, 60, 20), cv::Scalar(20, 170, 220),
      cv::Scalar(40, 140, 40), cv::Scalar(20, 90, 200), cv::Scalar(120, 20, 120)};
  const cv::Scalar c = colours[static_cast<std::size_t>(d.Int(0, 5))];
  return c * d.Uniform(0.8, 1.15);
}

// A car body beside the crossing, at its height, partly off the frame.
void DrawCar(Draw& d, cv::Mat& ground, const Ground& g, const cv::Rect& crossing, double scale) {
  const bool left = d.Chance(0.5);
  const int room = left ? crossing.x - g.view.x : g.view.br().x - crossing.br().x;
  if (room < 60 * scale) return;
  const int body_w = static_cast<int>(d.Uniform(260, 420) * scale);
  const int body_h = static_cast<int>(crossing.height * d.Uniform(0.8, 1.3));
  const int gap = static_cast<int>(d.Uniform(15, 40) * scale);
  const int x1 = left ? crossing.x - gap : crossing.br().x + gap;
  const int x0 = left ? x1 - body_w : x1 + body_w;
  const int yc =
      crossing.y + crossing.height / 2 + static_cast<int>(d.Normal(crossing.height * 0.1));
  const cv::Rect body(std::min(x0, x1), yc - body_h / 2, body_w, body_h);
  const cv::Scalar paint = SaturatedColour(d);
  cv::Mat alpha = cv::Mat::zeros(ground.size(), CV_32F);
  cv::rectangle(alpha, body, cv::Scalar(1.0), cv::FILLED);
  alpha = Blurred(alpha, 2.0 * scale);
  // Body colour with a highlight towards the top.
  cv::Mat colour(ground.size(), CV_32FC3, paint);
  cv::Mat shade(ground.size(), CV_32F, cv::Scalar(1.0));
  for (int y = std::max(0, body.y); y < std::min(ground.rows, body.br().y); ++y) {
    shade.row(y).setTo(cv::Scalar(1.15 - 0.35 * (y - body.y) / std::max(1, body.height)));
  }
  Shade(colour, shade);
  Blend(ground, alpha, colour);
  // Wheels: dark ellipses at the lower edge.
  cv::Mat wheel = cv::Mat::zeros(ground.size(), CV_32F);
  const int r = std::max(10, body_h / 6);
  for (double f : {0.2, 0.8}) {
    cv::ellipse(wheel, cv::Point(body.x + static_cast<int>(body.width * f), body.br().y),
                cv::Size(r, r / 2), 0, 0, 360, cv::Scalar(1.0), cv::FILLED);
  }
  BlendColour(ground, Blurred(wheel, 1.5 * scale), cv::Scalar(22, 22, 25));
}

// A painted kerb along the near (lower) edge: yellow and black blocks.
void DrawKerb(Draw& d, cv::Mat& ground, const Ground& g, const cv::Rect& crossing, double scale) {
  const int top = crossing.br().y + static_cast<int>(g.view.height * d.Uniform(0.12, 0.2));
  if (top >= g.view.br().y - 20 * scale) return;
  const int bottom = std::min(g.size.height - 1, top + static_cast<int>(d.Uniform(50, 90) * scale));
  const int block = static_cast<int>(d.Uniform(70, 130) * scale);
  const cv::Scalar yellow(d.Uniform(10, 40), d.Uniform(170, 210), d.Uniform(200, 235));
  const cv::Scalar dark(35, 35, 38);
  cv::Mat alpha_y = cv::Mat::zeros(ground.size(), CV_32F);
  cv::Mat alpha_k = cv::Mat::zeros(ground.size(), CV_32F);
  for (int x = 0, k = 0; x < g.size.width; x += block, ++k) {
    cv::rectangle(k % 2 == 0 ? alpha_y : alpha_k, cv::Point(x, top),
                  cv::Point(x + block - 1, bottom), cv::Scalar(1.0), cv::FILLED);
  }
  BlendColour(ground, Blurred(alpha_y, 1.0 * scale), yellow);
  BlendColour(ground, Blurred(alpha_k, 1.0 * scale), dark);
}

// A lane line across the far side: solid yellow (a centre line) or a white
// dashed line, well above the crossing.
void DrawLaneLine(Draw& d, cv::Mat& ground, const Ground& g, const cv::Rect& crossing,
                  double scale) {
  const int y = crossing.y - static_cast<int>(g.view.height * d.Uniform(0.12, 0.22));
  if (y <= g.view.y + 10 * scale) return;
  const int thick = static_cast<int>(d.Uniform(12, 24) * scale);
  cv::Mat alpha = cv::Mat::zeros(ground.size(), CV_32F);
  const bool yellow = d.Chance(0.6);
  if (yellow) {
    cv::rectangle(alpha, cv::Point(0, y), cv::Point(g.size.width - 1, y + thick), cv::Scalar(1.0),
                  cv::FILLED);
  } else {
    const int dash = static_cast<int>(d.Uniform(120, 200) * scale);
    for (int x = d.Int(0, dash); x < g.size.width; x += 2 * dash) {
      cv::rectangle(alpha, cv::Point(x, y), cv::Point(x + dash, y + thick), cv::Scalar(1.0),
                    cv::FILLED);
    }
  }
  alpha = Blurred(alpha, 1.0 * scale) * d.Uniform(0.75, 0.95);
  BlendColour(ground, alpha, yellow ? cv::Scalar(20, 175, 215) : cv::Scalar(215, 218, 220));
}

// Lighting in the photograph: a linear gradient, soft uneven light and cast
// shadows (a pole, a building edge).
void Light(Draw& d, cv::Mat& img, bool shadows, double scale) {
  const cv::Size size = img.size();
  const double angle = d.Uniform(0, 2 * CV_PI);
  const double strength = d.Uniform(0.0, 0.35);
  cv::Mat factor(size, CV_32F);
  const double cx = size.width / 2.0, cy = size.height / 2.0;
  const double diag = std::hypot(cx, cy);
  const double ux = std::cos(angle) / diag, uy = std::sin(angle) / diag;
  for (int y = 0; y < size.height; ++y) {
    auto* f = factor.ptr<float>(y);
    for (int x = 0; x < size.width; ++x) {
      f[x] = static_cast<float>(1.0 + strength * ((x - cx) * ux + (y - cy) * uy) * 0.5);
    }
  }
  factor += SmoothNoise(d, size, 300 * scale) * 0.03;
  if (shadows) {
    cv::Mat shadow = cv::Mat::zeros(size, CV_32F);
    if (d.Chance(0.5)) {
      // A pole's shadow: a long thin band across the scene.
      const cv::Point2d a(d.Uniform(0, size.width), 0);
      const cv::Point2d b(d.Uniform(0, size.width), size.height);
      cv::line(shadow, a, b, cv::Scalar(1.0), static_cast<int>(d.Uniform(15, 40) * scale));
    }
    if (d.Chance(0.4)) {
      // A building's or tree's shadow over one corner.
      const int cx0 = d.Chance(0.5) ? 0 : size.width;
      const int cy0 = d.Chance(0.5) ? 0 : size.height;
      std::vector<cv::Point> poly = {
          cv::Point(cx0, cy0),
          cv::Point(cx0 == 0 ? static_cast<int>(size.width * d.Uniform(0.2, 0.5))
                             : static_cast<int>(size.width * d.Uniform(0.5, 0.8)),
                    cy0),
          cv::Point(cx0, cy0 == 0 ? static_cast<int>(size.height * d.Uniform(0.2, 0.45))
                                  : static_cast<int>(size.height * d.Uniform(0.55, 0.8)))};
      cv::fillConvexPoly(shadow, poly, cv::Scalar(1.0));
    }
    shadow = Blurred(shadow, d.Uniform(3, 12) * scale);
    const double depth = d.Uniform(0.2, 0.4);
    factor -= shadow * depth;
  }
  Shade(img, factor);
}

}  // namespace

int DesignCount(int stripes, double width, double gap) {
  const double dist = stripes * width + (stripes - 1) * gap + 1.0;
  return static_cast<int>(std::ceil(dist / (2.0 * width))) + 1;
}

Scene RenderScene(const SceneSpec& params) {
  Draw d(params.seed);
  const cv::Size photo(params.width, params.height);
  const double scale =
      std::sqrt(static_cast<double>(params.width) * params.height / (1600.0 * 1200.0));
  const Ground g = MakeGround(photo);

  Layout l;
  l.n = params.stripes > 0 ? params.stripes : d.Int(3, 12);
  // Seen from the kerb, a crossing fills most of the frame's width; wider
  // roads (more stripes) fill more of it.
  const double span = std::isnan(params.span)
                          ? std::min(0.88, 0.68 + 0.02 * l.n + d.Uniform(-0.04, 0.04))
                          : params.span;
  const double ratio = Pick(params.gap_ratio, d, 0.95, 1.05);
  l.width = span * params.width / (l.n + (l.n - 1) * ratio);
  l.gap = l.width * ratio;
  l.length = Pick(params.length, d, 0.2, 0.27) * params.height;
  const double total = l.n * l.width + (l.n - 1) * l.gap;
  // The whole crossing stays in the frame, at least 3 % from either side.
  const double room = std::max(0.0, (0.94 - span) / 2.0);
  const double cx = g.view.x + params.width * (0.5 + Pick(params.centre_dx, d, -room, room));
  const double cy = g.view.y + params.height * (0.5 + Pick(params.centre_dy, d, -0.06, 0.06));
  l.x0 = cx - total / 2.0;
  l.y0 = cy - l.length / 2.0;
  const double wear = std::clamp(Pick(params.wear, d, 0.0, 0.7), 0.0, 1.0);
  const double tilt =
      Pick(params.tilt_deg, d, -std::abs(params.max_tilt_deg), std::abs(params.max_tilt_deg));
  const double perspective = Pick(params.perspective, d, 0.0, 0.12);
  const cv::Rect crossing(static_cast<int>(l.x0), static_cast<int>(l.y0), static_cast<int>(total),
                          static_cast<int>(l.length));

  cv::Mat ground = Asphalt(d, g.size, scale);
  cv::Mat intact, index;
  PaintStripes(d, l, g.size, scale, &intact, &index);
  const cv::Mat score = WearScore(d, l, g.size, index);
  const cv::Mat paint = ApplyWear(intact, score, wear);

  // Paint: off-white with dirt, a little of the asphalt's tint; where it is
  // worn, a faint ghost of it stays on the asphalt.
  const double white = d.Uniform(205, 240);
  cv::Mat paint_colour(g.size, CV_32FC3,
                       cv::Scalar(white - d.Uniform(0, 8), white, white + d.Uniform(-6, 4)));
  cv::Mat dirt = cv::Scalar::all(1.0) - cv::abs(Fractal(d, g.size, 60 * scale, 3)) * 0.08 +
                 PixelNoise(d, g.size, 0.03);
  Shade(paint_colour, dirt);
  const double ghost = d.Uniform(0.04, 0.14);
  cv::Mat ghost_alpha = (intact - paint) * ghost;
  Blend(ground, ghost_alpha, paint_colour);
  // The harder photographs' draws come from their own sequence.
  Draw extra(params.seed ^ 0x5DEECE66DULL);
  if (params.fade > 0.0 || params.patchy > 0.0) {
    cv::Mat kept(g.size, CV_32F, cv::Scalar(1.0 - std::clamp(params.fade, 0.0, 1.0)));
    if (params.patchy > 0.0) {
      cv::Mat patches = cv::max(SmoothNoise(extra, g.size, std::max(8.0, l.width * 1.5)), 0.0);
      kept -= cv::min(patches, 1.0) * std::clamp(params.patchy, 0.0, 1.0);
      kept = cv::max(kept, 0.0);
    }
    cv::Mat alpha;
    cv::multiply(Blurred(paint, 0.6 * scale), kept, alpha);
    Blend(ground, alpha, paint_colour);
  } else {
    Blend(ground, Blurred(paint, 0.6 * scale), paint_colour);
  }
  if (params.edge_lines || params.stop_line) {
    cv::Mat lines = cv::Mat::zeros(g.size, CV_32F);
    if (params.edge_lines) {
      // The ladder crossing's side lines, along both ends of the stripes.
      const double t = l.width * extra.Uniform(0.25, 0.5);
      cv::rectangle(lines, cv::Point2d(l.x0, l.y0 - t), cv::Point2d(l.x0 + total, l.y0 + 1),
                    cv::Scalar(1.0), cv::FILLED);
      cv::rectangle(lines, cv::Point2d(l.x0, l.y0 + l.length - 1),
                    cv::Point2d(l.x0 + total, l.y0 + l.length + t), cv::Scalar(1.0), cv::FILLED);
    }
    if (params.stop_line) {
      // Across the approach lanes, a little before the crossing, on the near
      // or the far side.
      const double t = l.width * extra.Uniform(0.6, 1.0);
      const double off = l.length * extra.Uniform(0.2, 0.45);
      const double y = extra.Chance(0.5) ? l.y0 + l.length + off : l.y0 - off - t;
      const double from = l.x0 - total * 0.05;
      const double to = l.x0 + total * extra.Uniform(0.45, 0.6);
      cv::rectangle(lines, cv::Point2d(from, y), cv::Point2d(to, y + t), cv::Scalar(1.0),
                    cv::FILLED);
    }
    // As worn as the stripes, in speckle.
    cv::Mat gone = PixelNoise(extra, g.size, 1.0);
    cv::threshold(Blurred(gone, 2.0 * scale), gone, 0.25 * (1.0 - 2.0 * wear), 1.0,
                  cv::THRESH_BINARY_INV);
    cv::multiply(lines, gone, lines);
    Blend(ground, Blurred(lines, 0.6 * scale), paint_colour);
  }

  if (params.distractors) {
    if (d.Chance(0.6)) DrawCar(d, ground, g, crossing, scale);
    if (d.Chance(0.5)) DrawKerb(d, ground, g, crossing, scale);
    if (d.Chance(0.5)) DrawLaneLine(d, ground, g, crossing, scale);
  }

  const cv::Mat h = ViewTransform(g, photo, perspective, tilt);
  cv::Mat img = Warp(ground, h, photo);
  Light(d, img, params.shadows, scale);

  // The crossing's corners as the camera sees them.
  std::vector<cv::Point2d> corners = {cv::Point2d(l.x0, l.y0), cv::Point2d(l.x0 + total, l.y0),
                                      cv::Point2d(l.x0 + total, l.y0 + l.length),
                                      cv::Point2d(l.x0, l.y0 + l.length)};
  cv::perspectiveTransform(corners, corners, h);
  double cx0 = corners[0].x, cx1 = corners[0].x, cy0 = corners[0].y, cy1 = corners[0].y;
  for (const cv::Point2d& p : corners) {
    cx0 = std::min(cx0, p.x);
    cx1 = std::max(cx1, p.x);
    cy0 = std::min(cy0, p.y);
    cy1 = std::max(cy1, p.y);
  }
  if (params.hard_shadow > 0.0) {
    // A building's shadow with a sharp edge through the crossing.
    const cv::Point2d at(extra.Uniform(cx0, cx1), extra.Uniform(cy0, cy1));
    const double a = extra.Uniform(0, CV_PI);
    const cv::Point2d u(std::cos(a), std::sin(a));
    const double far = 4.0 * (photo.width + photo.height);
    const cv::Point2d n(-u.y, u.x);
    std::vector<cv::Point> poly = {at - u * far, at + u * far, at + u * far + n * far,
                                   at - u * far + n * far};
    cv::Mat shadow = cv::Mat::zeros(photo, CV_32F);
    cv::fillConvexPoly(shadow, poly, cv::Scalar(1.0));
    shadow = Blurred(shadow, 1.5 * scale);
    Shade(img, cv::Scalar::all(1.0) - shadow * std::clamp(params.hard_shadow, 0.0, 1.0));
  }

  // The camera: a little softness and sensor noise.
  img = Blurred(img, d.Uniform(0.5, 0.9) * scale);
  cv::Mat noise(photo, CV_32FC3);
  d.rng().fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(d.Uniform(1.5, 3.5)));
  img += noise;

  Scene scene;
  img.convertTo(scene.image, CV_8UC3);

  // Truth in the photograph's own pixels: the warped masks.
  cv::Mat intact_px = Warp(intact, h, photo);
  cv::Mat paint_px = Warp(paint, h, photo);
  const double intact_sum = cv::sum(intact_px)[0];
  const double paint_sum = cv::sum(paint_px)[0];
  scene.truth.stripes = l.n;
  scene.truth.wear_percent = intact_sum > 0 ? (1.0 - paint_sum / intact_sum) * 100.0 : 0.0;
  scene.truth.tilt_deg = tilt;
  scene.truth.stripe_width = l.width;
  scene.truth.gap = l.gap;
  scene.truth.stripe_length = l.length;
  scene.truth.design_count = DesignCount(l.n, l.width, l.gap);
  cv::Mat nz;
  cv::Mat bin = intact_px > 0.5f;
  cv::findNonZero(bin, nz);
  scene.truth.crossing_box = nz.empty() ? cv::Rect() : cv::boundingRect(nz);
  const double seen = std::min(cx1, static_cast<double>(photo.width)) - std::max(cx0, 0.0);
  scene.truth.frame_share = cx1 > cx0 ? std::clamp(seen / (cx1 - cx0), 0.0, 1.0) : 0.0;
  scene.truth.height_share = (cy1 - cy0) / photo.height;
  scene.truth.perspective = perspective;
  return scene;
}

cv::Mat DrawPlainCrossing(const PlainCrossing& c) {
  cv::Mat image(c.size, CV_8UC3, c.ground);
  if (c.noise_sigma > 0.0) {
    cv::RNG rng(c.seed);
    cv::Mat noise(c.size, CV_8UC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, c.noise_sigma);
    image += noise;
  }
  const int gap = c.gap < 0 ? c.stripe_width : c.gap;
  for (int i = 0; i < c.stripes; ++i) {
    const cv::Rect bar(c.origin.x + i * (c.stripe_width + gap), c.origin.y, c.stripe_width,
                       c.stripe_height);
    cv::rectangle(image, bar, c.paint, cv::FILLED);
  }
  return image;
}

cv::Mat RenderTemplate(std::uint64_t seed, cv::Size photo_size, cv::Size size) {
  SceneSpec params;
  params.width = photo_size.width;
  params.height = photo_size.height;
  params.seed = seed;
  params.span = 0.9 * size.width / photo_size.width;
  params.length = 0.8 * size.height / photo_size.height;
  params.wear = 0.1;
  params.tilt_deg = 0.0;
  params.perspective = 0.04;
  params.centre_dx = 0.0;
  params.centre_dy = 0.0;
  params.distractors = false;
  params.shadows = false;
  const Scene s = RenderScene(params);
  const cv::Rect& b = s.truth.crossing_box;
  cv::Rect window(b.x + b.width / 2 - size.width / 2, b.y + b.height / 2 - size.height / 2,
                  size.width, size.height);
  window.x = std::clamp(window.x, 0, photo_size.width - size.width);
  window.y = std::clamp(window.y, 0, photo_size.height - size.height);
  return s.image(window).clone();
}

}  // namespace cw::scene
