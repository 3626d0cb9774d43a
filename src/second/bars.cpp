// Bar-shaped pieces of paint: the connected pieces of the mask, each
// described by its second moments as the rectangle that has them (centre,
// long axis, length and width), kept when it is elongated and well filled.
#include "second/steps.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace cw::second {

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
    const double fill = t.n / (b.length * b.width);
    if (b.length < 1.25 * b.width || fill < 0.6 || b.width < 2.0) continue;
    bars.push_back(b);
  }
  return bars;
}

}  // namespace cw::second
