// Bar-shaped pieces of paint: the connected pieces of the mask, each
// described by its second moments as the rectangle that has them (centre,
// long axis, length and width), kept when it is elongated and well filled.
#include "second/steps.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cw::second {
namespace {

cv::Point2d Mid(cv::Point2d a, cv::Point2d b) { return (a + b) * 0.5; }

// The two readings of a quadrilateral piece as a stripe.
void AddQuadBars(const cv::Mat& labels, const cv::Rect& box, int id, double area,
                 std::vector<Bar>* bars) {
  if (box.width < 4 || box.height < 4) return;
  cv::Mat piece = labels(box) == id;
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(piece, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  if (contours.empty()) return;
  const auto& c =
      *std::max_element(contours.begin(), contours.end(),
                        [](const auto& a, const auto& b) { return a.size() < b.size(); });
  std::vector<cv::Point> hull, poly;
  cv::convexHull(c, hull);
  const double perimeter = cv::arcLength(hull, true);
  cv::approxPolyDP(hull, poly, 0.04 * perimeter, true);
  if (poly.size() != 4) return;
  const double quad_area = cv::contourArea(poly);
  if (quad_area <= 0 || area < 0.75 * quad_area) return;
  std::vector<cv::Point2d> p;
  for (const auto& q : poly) p.emplace_back(q.x + box.x, q.y + box.y);
  for (int first = 0; first < 2; ++first) {
    // Ends: sides (first, first+1) and (first+2, first+3).
    const cv::Point2d e0 =
        Mid(p[static_cast<std::size_t>(first)], p[static_cast<std::size_t>(first + 1)]);
    const cv::Point2d e1 =
        Mid(p[static_cast<std::size_t>(first + 2)], p[static_cast<std::size_t>((first + 3) % 4)]);
    const double end0 =
        cv::norm(p[static_cast<std::size_t>(first)] - p[static_cast<std::size_t>(first + 1)]);
    const double end1 = cv::norm(p[static_cast<std::size_t>(first + 2)] -
                                 p[static_cast<std::size_t>((first + 3) % 4)]);
    Bar b;
    b.centre = Mid(e0, e1);
    cv::Point2d a = e1 - e0;
    b.length = cv::norm(a);
    if (b.length < 2.0) continue;
    a /= b.length;
    if (a.y < 0 || (a.y == 0 && a.x < 0)) a = -a;
    b.axis = a;
    // The width across the axis.
    b.width = quad_area / b.length;
    b.area = area;
    b.id = id;
    if (b.width < 2.0 || std::max(end0, end1) > 3.0 * b.length + b.width) continue;
    bars->push_back(b);
  }
}

}  // namespace

std::vector<Bar> FindBars(const cv::Mat& paint, double min_area) {
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(paint, labels, stats, centroids, 8, CV_32S);
  struct Sums {
    double n = 0, x = 0, y = 0, xx = 0, xy = 0, yy = 0;
  };
  std::vector<Sums> s(static_cast<std::size_t>(n));
  for (int y = 0; y < labels.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    for (int x = 0; x < labels.cols; ++x) {
      if (l[x] == 0) continue;
      if (stats.at<int>(l[x], cv::CC_STAT_AREA) < min_area) continue;
      Sums& t = s[static_cast<std::size_t>(l[x])];
      t.n += 1;
      t.x += x;
      t.y += y;
      t.xx += static_cast<double>(x) * x;
      t.xy += static_cast<double>(x) * y;
      t.yy += static_cast<double>(y) * y;
    }
  }
  std::vector<Bar> bars;
  for (int i = 1; i < n; ++i) {
    const Sums& t = s[static_cast<std::size_t>(i)];
    if (t.n < min_area) continue;
    const double mx = t.x / t.n, my = t.y / t.n;
    const double cxx = t.xx / t.n - mx * mx, cyy = t.yy / t.n - my * my, cxy = t.xy / t.n - mx * my;
    const double tr = cxx + cyy, det = cxx * cyy - cxy * cxy;
    const double disc = std::sqrt(std::max(0.0, tr * tr / 4.0 - det));
    const double l1 = tr / 2.0 + disc, l2 = std::max(tr / 2.0 - disc, 1e-6);
    Bar b;
    b.centre = {mx, my};
    b.length = std::sqrt(12.0 * l1);
    b.width = std::sqrt(12.0 * l2);
    b.area = t.n;
    // The eigenvector of the larger eigenvalue.
    cv::Point2d a = std::abs(cxy) > 1e-9 ? cv::Point2d(l1 - cyy, cxy)
                                         : (cxx >= cyy ? cv::Point2d(1, 0) : cv::Point2d(0, 1));
    a /= std::hypot(a.x, a.y);
    if (a.y < 0 || (a.y == 0 && a.x < 0)) a = -a;
    b.axis = a;
    b.id = i;
    const double fill = t.n / (b.length * b.width);
    if (b.width < 2.0) continue;
    if (b.length >= 1.25 * b.width && fill >= 0.6) bars.push_back(b);
    const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                       stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    const std::size_t from = bars.size() - (b.length >= 1.25 * b.width && fill >= 0.6 ? 1 : 0);
    AddQuadBars(labels, box, i, t.n, &bars);
    const bool edge =
        box.x == 0 || box.y == 0 || box.br().x == paint.cols || box.br().y == paint.rows;
    for (std::size_t k = from; k < bars.size(); ++k) bars[k].at_frame = edge;
  }
  return bars;
}

}  // namespace cw::second
