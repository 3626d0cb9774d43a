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

double Percentile(std::vector<float>* v, double q) {
  if (v->empty()) return 0.0;
  const auto at = static_cast<std::size_t>(std::clamp(q, 0.0, 1.0) * (v->size() - 1));
  std::nth_element(v->begin(), v->begin() + static_cast<long>(at), v->end());
  return (*v)[at];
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
        for (int y = g.y; y < g.br().y; ++y) {
          const auto* gr = plane.gray.ptr<std::uint8_t>(y);
          const auto* v = plane.valid.ptr<std::uint8_t>(y);
          const auto* o = plane.occluded.ptr<std::uint8_t>(y);
          for (int x = g.x; x < g.br().x; ++x)
            if (v[x] && !o[x]) road.push_back(gr[x]);
        }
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
  double all_painted = 0.0, all_seen = 0.0;
  for (std::size_t i = 0; i < stripes->size(); ++i) {
    (*stripes)[i].paint_share = seen[i] > 0 ? painted[i] / seen[i] : 0.0;
    all_painted += painted[i];
    all_seen += seen[i];
  }
  return all_seen > 0 ? all_painted / all_seen : 0.0;
}

}  // namespace cw::second
