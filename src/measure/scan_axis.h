// The scan axis: the line through the centre of the white pixels along the
// axis of their spread that lies within 45 degrees of the horizontal, cut
// off at the image border.
#pragma once

#include <opencv2/core.hpp>

namespace cw {

struct ScanLine {
  cv::Point vec1;  // left end
  cv::Point vec2;  // right end
};

// The unit eigenvector of the covariance matrix (cxx, cxy; cxy, cyy) that
// lies within 45 degrees of the x axis (|u_x| >= |u_y|). It is picked by its
// direction, not by its eigenvalue: (1, 0) whenever cxy is exactly 0, and
// the larger eigenvalue's vector at exactly 45 degrees.
cv::Vec2d AxisDirection(double cxx, double cxy, double cyy);

// Computes the scan line of a closed binary image (8-bit, one channel): one
// pass that sums the white pixels' coordinates exactly in 64-bit integers,
// their centre and covariance, the axis, and its two crossings with the
// image border, truncated toward zero. Returns false when the image has no
// white pixel (value 255), so no line can be drawn.
bool PCA(const cv::Mat& closed, ScanLine* line);

}  // namespace cw
