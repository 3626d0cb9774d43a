// Wear: the unpainted share inside the stripes' rectangles of the rectified
// plane. Each stripe is read in a few pieces along its length, each against
// the asphalt of the gaps beside that piece, so that a shadow across the row
// or a lighter patch of road moves the threshold with it, and at the
// photograph's own resolution, so that fine speckle holes count as holes.
// Every rectified pixel weighs the same: the plane, not the picture, weighs
// the stripes.
#include "second/steps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cw::second {
namespace {

// Stripe width over period as crossings are painted: stripes as wide as
// the gaps between them.
constexpr double kStripeDuty = 0.5;
// A gap whose asphalt reads this many times brighter or darker than the
// row's usual asphalt is taken for something covering it.
constexpr double kCoveredGap = 1.5;
// Stripes whose gaps' brightness, in order, steps up by more than this
// factor from one to the next lie in two lights.
constexpr double kLightStep = 1.15;
// A band of a stripe whose darker quarter of pixels reads at least this
// share of its brightest tenth is paint of one shade throughout (a faded
// patch, dirt, a leaf's shadow on paint that the gaps beside do not share),
// and is read against its own level when that level is at least
// kOwnLevel of the paint's: below it, the band is paint gone, its ghost.
constexpr double kEvenBand = 0.7;
constexpr double kOwnLevel = 0.3;

double Percentile(std::vector<float>* v, double q) {
  if (v->empty()) return 0.0;
  const auto at = static_cast<std::size_t>(std::clamp(q, 0.0, 1.0) * (v->size() - 1));
  std::nth_element(v->begin(), v->begin() + static_cast<long>(at), v->end());
  return (*v)[at];
}

// The brightness of the pixels of `r` (inside the plane) that the
// photograph shows and nothing covers, appended to `out`.
void SeenGray(const Plane& plane, const cv::Rect& r, std::vector<float>* out) {
  for (int y = r.y; y < r.br().y; ++y) {
    const auto* gr = plane.gray.ptr<std::uint8_t>(y);
    const auto* v = plane.valid.ptr<std::uint8_t>(y);
    const auto* o = plane.occluded.ptr<std::uint8_t>(y);
    for (int x = r.x; x < r.br().x; ++x)
      if (v[x] && !o[x]) out->push_back(gr[x]);
  }
}

// Each stripe's painted share of the pixels seen in it, and the row's.
double SharesOf(const std::vector<double>& painted, const std::vector<double>& seen,
                std::vector<Stripe>* stripes) {
  double all_painted = 0.0, all_seen = 0.0;
  for (std::size_t i = 0; i < stripes->size(); ++i) {
    (*stripes)[i].paint_share = seen[i] > 0 ? painted[i] / seen[i] : 0.0;
    all_painted += painted[i];
    all_seen += seen[i];
  }
  return all_seen > 0 ? all_painted / all_seen : 0.0;
}

}  // namespace

double PaintedShare(const Plane& plane, double period, std::vector<Stripe>* stripes, bool relative,
                    double* contrast, double level) {
  const int pieces_per_stripe = 6;
  struct Piece {
    cv::Rect rect;
    double asphalt;
    std::size_t stripe;
  };
  std::vector<Piece> pieces;
  std::vector<float> ratios;
  const cv::Rect whole(0, 0, plane.size.width, plane.size.height);
  for (std::size_t i = 0; i < stripes->size(); ++i) {
    const cv::Rect2d& r = (*stripes)[i].rect;
    const double gap = std::max(2.0, period - r.width);
    for (int k = 0; k < pieces_per_stripe; ++k) {
      const double y0 = r.y + r.height * k / pieces_per_stripe;
      const double y1 = r.y + r.height * (k + 1) / pieces_per_stripe;
      const cv::Rect piece =
          cv::Rect(cv::Point(static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(y0))),
                   cv::Point(static_cast<int>(std::lround(r.x + r.width)),
                             static_cast<int>(std::lround(y1)))) &
          whole;
      if (piece.area() <= 0) continue;
      // The asphalt beside it: the middle of the gaps on either side.
      std::vector<float> road;
      for (double side : {-1.0, 1.0}) {
        const double a = side < 0 ? r.x - 0.8 * gap : r.x + r.width + 0.2 * gap;
        const cv::Rect g =
            cv::Rect(cv::Point(static_cast<int>(std::lround(a)), piece.y),
                     cv::Point(static_cast<int>(std::lround(a + 0.6 * gap)), piece.br().y)) &
            whole;
        SeenGray(plane, g, &road);
      }
      double asphalt = 0.0;
      if (road.size() >= 8) {
        asphalt = Percentile(&road, 0.5);
      } else {
        // No asphalt seen beside it: the road level of the working copy.
        const cv::Point c(piece.x + piece.width / 2, piece.y + piece.height / 2);
        asphalt = plane.road.at<float>(c);
      }
      asphalt = std::max(asphalt, 4.0);
      pieces.push_back({piece, asphalt, i});
      for (int y = piece.y; y < piece.br().y; y += 2) {
        const auto* gr = plane.gray.ptr<std::uint8_t>(y);
        const auto* v = plane.valid.ptr<std::uint8_t>(y);
        for (int x = piece.x; x < piece.br().x; x += 2)
          if (v[x]) ratios.push_back(static_cast<float>(gr[x] / asphalt));
      }
    }
  }
  // The paint's own level: a high percentile of the stripes' ratios.
  const double paint = std::max(1.0, Percentile(&ratios, 0.9));
  if (contrast) *contrast = (paint - 1.0) / paint;
  const double cut = 1.0 + level * (paint - 1.0);
  std::vector<double> painted(stripes->size(), 0.0), seen(stripes->size(), 0.0);
  for (const Piece& p : pieces) {
    const double limit = cut * p.asphalt;
    for (int y = p.rect.y; y < p.rect.br().y; ++y) {
      const auto* gr = plane.gray.ptr<std::uint8_t>(y);
      const auto* v = plane.valid.ptr<std::uint8_t>(y);
      const auto* o = plane.occluded.ptr<std::uint8_t>(y);
      const auto* m = plane.mask.ptr<std::uint8_t>(y);
      for (int x = p.rect.x; x < p.rect.br().x; ++x) {
        if (!v[x] || o[x]) continue;
        seen[p.stripe] += 1.0;
        if (relative ? gr[x] > limit : m[x] != 0) painted[p.stripe] += 1.0;
      }
    }
  }
  return SharesOf(painted, seen, stripes);
}

}  // namespace cw::second

namespace cw::second {
namespace {

// The asphalt's level in a few rows of a gap beside a stripe (columns a to
// b): the median of the pixels seen there, or -1 when too few are.
double GapLevel(const Plane& plane, double a, double b, int y0, int y1) {
  const cv::Rect whole(0, 0, plane.size.width, plane.size.height);
  const cv::Rect g = cv::Rect(cv::Point(static_cast<int>(std::lround(a)), y0),
                              cv::Point(static_cast<int>(std::lround(b)), y1)) &
                     whole;
  std::vector<float> road;
  SeenGray(plane, g, &road);
  if (road.size() < 4) return -1.0;
  return std::max(4.0, Percentile(&road, 0.5));
}

}  // namespace

double RemainingPaint(const Plane& plane, double period, std::vector<Stripe>* stripes,
                      double level) {
  // A band of rows along a stripe and the asphalt on either side of it.
  struct Band {
    int y0, y1;
    double left, right;  // < 0: not seen, or not asphalt
  };
  struct Window {
    int x0, x1;     // the columns read
    double xl, xr;  // the middles of the gaps beside it
    std::vector<Band> bands;
  };
  const int width = plane.size.width;
  std::vector<Window> windows;
  for (const Stripe& s : *stripes) {
    const cv::Rect2d& r = s.rect;
    const double gap = std::max(2.0, period - r.width);
    Window w;
    w.xl = r.x - 0.5 * gap;
    w.xr = r.br().x + 0.5 * gap;
    // Stripes are painted as wide as the gaps between them; a worn
    // stripe's paint, its edges gone first, reads narrower than it was
    // painted, and so does the wave fitted to it.
    const double wide = std::max(r.width, kStripeDuty * period);
    const double mid = r.x + 0.5 * r.width;
    w.x0 = static_cast<int>(std::lround(mid - 0.5 * wide));
    w.x1 = static_cast<int>(std::lround(mid + 0.5 * wide));
    const int top = std::max(0, static_cast<int>(std::lround(r.y)));
    const int bottom = std::min(plane.size.height, static_cast<int>(std::lround(r.br().y)));
    // Bands a tenth of the stripe's width long: a shadow's edge across
    // the row moves the asphalt's level with it.
    const int rows = std::max(2, static_cast<int>(std::lround(0.1 * r.width)));
    for (int y = top; y < bottom; y += rows) {
      Band b{y, std::min(bottom, y + rows), -1.0, -1.0};
      b.left = GapLevel(plane, r.x - 0.8 * gap, r.x - 0.2 * gap, b.y0, b.y1);
      b.right = GapLevel(plane, r.br().x + 0.2 * gap, r.br().x + 0.8 * gap, b.y0, b.y1);
      w.bands.push_back(b);
    }
    windows.push_back(std::move(w));
  }
  double usual_gap = 0.0;  // the row's usual asphalt
  // A gap far brighter or darker than the row's asphalt is covered (a grey
  // or white car, a car's underside, a person, the pavement beyond the
  // row's end): the stripe beside it is read against its other gap, and
  // where both are covered, not read at all.
  {
    std::vector<float> all;
    for (const Window& w : windows)
      for (const Band& b : w.bands)
        for (double v : {b.left, b.right})
          if (v > 0) all.push_back(static_cast<float>(v));
    const double usual = Percentile(&all, 0.5);
    usual_gap = usual;
    // A shadow darkens a gap too, or the sun lights it, but the stripe
    // beside it still stands out from it; a car over both does not.
    auto covered = [&](double v, double brightest) {
      return (v > kCoveredGap * usual || v * kCoveredGap < usual) && brightest < kCoveredGap * v;
    };
    for (Window& w : windows)
      for (Band& b : w.bands) {
        std::vector<float> seen;
        for (int y = b.y0; y < b.y1; y += 2) {
          const auto* gr = plane.gray.ptr<std::uint8_t>(y);
          const auto* v = plane.valid.ptr<std::uint8_t>(y);
          for (int x = std::max(0, w.x0); x < std::min(width, w.x1); x += 2)
            if (v[x]) seen.push_back(gr[x]);
        }
        const double brightest = Percentile(&seen, 0.9);
        const bool left = b.left > 0 && covered(b.left, brightest),
                   right = b.right > 0 && covered(b.right, brightest);
        if (left) b.left = -1.0;
        if (right) b.right = -1.0;
        if ((left || right) && b.left < 0 && b.right < 0) b.y1 = b.y0;
      }
  }
  // The asphalt under a pixel: between the gaps on either side.
  auto asphalt_at = [&](const Window& w, const Band& b, int x) {
    if (b.left > 0 && b.right > 0) {
      const double t = std::clamp((x - w.xl) / (w.xr - w.xl), 0.0, 1.0);
      return b.left + t * (b.right - b.left);
    }
    if (b.left > 0) return b.left;
    if (b.right > 0) return b.right;
    const int cy = std::clamp((b.y0 + b.y1) / 2, 0, plane.size.height - 1);
    return std::max(4.0,
                    static_cast<double>(plane.road.at<float>(cy, std::clamp(x, 0, width - 1))));
  };
  // The paint's own level: a high percentile of the ratios to the asphalt
  // over the row; where the row lies in more than one light (a hard shadow
  // over some stripes, the sun on the others), over the stripes in each
  // stripe's light, kept between half the row's lift and the row's: paint
  // stands out from its asphalt by less in a shadow, which keeps some light
  // of the sky, than in the sun.
  std::vector<float> ratios;
  std::vector<std::vector<float>> own(windows.size());
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const Window& w = windows[i];
    for (const Band& b : w.bands)
      for (int y = b.y0; y < b.y1; y += 2) {
        const auto* gr = plane.gray.ptr<std::uint8_t>(y);
        const auto* v = plane.valid.ptr<std::uint8_t>(y);
        for (int x = std::max(0, w.x0); x < std::min(width, w.x1); x += 2)
          if (v[x]) own[i].push_back(static_cast<float>(gr[x] / asphalt_at(w, b, x)));
      }
    ratios.insert(ratios.end(), own[i].begin(), own[i].end());
  }
  const double row_paint = std::max(1.05, Percentile(&ratios, 0.9));
  std::vector<double> paint_of(windows.size(), row_paint);
  std::vector<double> light(windows.size(), 1.0);  // its gaps against the usual asphalt
  for (std::size_t i = 0; i < windows.size(); ++i) {
    double gaps = 0.0;
    int n = 0;
    for (const Band& b : windows[i].bands)
      for (double v : {b.left, b.right})
        if (v > 0) {
          gaps += v;
          ++n;
        }
    light[i] = n > 0 && usual_gap > 0 ? gaps / n / usual_gap : 1.0;
  }
  // The stripes in order of their light, split into groups where the light
  // steps up by more than kLightStep from one to the next.
  std::vector<std::size_t> order(windows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return light[a] < light[b]; });
  for (std::size_t first = 0; first < order.size();) {
    std::size_t last = first + 1;
    while (last < order.size() && light[order[last]] <= kLightStep * light[order[last - 1]]) ++last;
    if (first == 0 && last == order.size()) break;  // the whole row in one light
    std::vector<float> group;                       // the ratios of the stripes in like light
    for (std::size_t k = first; k < last; ++k)
      group.insert(group.end(), own[order[k]].begin(), own[order[k]].end());
    const double level = group.empty() ? row_paint
                                       : std::clamp(Percentile(&group, 0.9),
                                                    1.0 + 0.5 * (row_paint - 1.0), row_paint);
    for (std::size_t k = first; k < last; ++k) paint_of[order[k]] = level;
    first = last;
  }
  // A pixel's lift over its asphalt as a share of its stripe's paint's.
  auto lift_at = [&](std::size_t i, const Band& b, int x, int y) {
    return (plane.gray.at<std::uint8_t>(y, x) / asphalt_at(windows[i], b, x) - 1.0) /
           (paint_of[i] - 1.0);
  };
  std::vector<double> painted(stripes->size(), 0.0), seen(stripes->size(), 0.0);
  std::vector<float> lifts, sorted;  // one band's, kept across bands
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const Window& w = windows[i];
    const int x0 = std::max(0, w.x0), x1 = std::min(width, w.x1);
    for (const Band& b : w.bands) {
      lifts.clear();
      for (int y = b.y0; y < b.y1; ++y) {
        const auto* v = plane.valid.ptr<std::uint8_t>(y);
        const auto* o = plane.occluded.ptr<std::uint8_t>(y);
        for (int x = x0; x < x1; ++x)
          if (v[x] && !o[x]) lifts.push_back(static_cast<float>(lift_at(i, b, x, y)));
      }
      if (lifts.empty()) continue;
      seen[i] += static_cast<double>(lifts.size());
      // The band's own level, for paint of one shade.
      double cut = level;
      if (lifts.size() >= 8) {
        sorted.assign(lifts.begin(), lifts.end());
        const double bright = Percentile(&sorted, 0.9), dark = Percentile(&sorted, 0.25);
        if (bright >= kOwnLevel && bright < 1.0 && dark >= kEvenBand * bright) cut = level * bright;
      }
      for (float l : lifts) painted[i] += l > cut ? 1.0 : 0.0;
    }
  }
  return SharesOf(painted, seen, stripes);
}

}  // namespace cw::second
