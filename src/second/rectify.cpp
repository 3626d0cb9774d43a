// Rectifying: the homography that maps a top-down rectangle onto the row's
// quadrilateral, and the photograph resampled through it.
#include "second/steps.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace cw::second {

cv::Mat QuadHomography(const std::vector<cv::Point2d>& quad, cv::Size rect) {
  const std::vector<cv::Point2f> from = {
      {0.0f, 0.0f},
      {static_cast<float>(rect.width), 0.0f},
      {static_cast<float>(rect.width), static_cast<float>(rect.height)},
      {0.0f, static_cast<float>(rect.height)}};
  std::vector<cv::Point2f> to;
  for (const auto& p : quad) to.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
  return cv::getPerspectiveTransform(from, to);
}

Plane Rectify(const cv::Mat& bgr, const cv::Mat& h, cv::Size size, const PaintImage& work,
              double scale) {
  Plane p;
  p.h = h.clone();
  p.size = size;
  cv::Mat colour;
  cv::warpPerspective(bgr, colour, h, size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                      cv::BORDER_CONSTANT);
  cv::cvtColor(colour, p.gray, cv::COLOR_BGR2GRAY);
  const cv::Mat to_work = cv::Mat(cv::Matx33d(scale, 0, 0, 0, scale, 0, 0, 0, 1)) * h;
  cv::warpPerspective(work.road, p.road, to_work, size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                      cv::BORDER_REPLICATE);
  p.road = cv::max(p.road, 1.0f);
  cv::warpPerspective(work.paint, p.mask, to_work, size, cv::INTER_NEAREST | cv::WARP_INVERSE_MAP,
                      cv::BORDER_CONSTANT);
  p.valid.create(size, CV_8U);
  p.occluded.create(size, CV_8U);
  const cv::Matx33d m(h);
  for (int y = 0; y < size.height; ++y) {
    auto* v = p.valid.ptr<std::uint8_t>(y);
    auto* o = p.occluded.ptr<std::uint8_t>(y);
    const auto* c = colour.ptr<cv::Vec3b>(y);
    for (int x = 0; x < size.width; ++x) {
      const double w = m(2, 0) * x + m(2, 1) * y + m(2, 2);
      const double px = (m(0, 0) * x + m(0, 1) * y + m(0, 2)) / w;
      const double py = (m(1, 0) * x + m(1, 1) * y + m(1, 2)) / w;
      v[x] = (w > 0 && px >= 0 && py >= 0 && px <= bgr.cols - 1 && py <= bgr.rows - 1) ? 255 : 0;
      const int hi = std::max({c[x][0], c[x][1], c[x][2]});
      const int lo = std::min({c[x][0], c[x][1], c[x][2]});
      o[x] = (hi - lo) * 100 > 40 * std::max(hi, 1) && hi > 40 ? 255 : 0;
    }
  }
  return p;
}

}  // namespace cw::second
