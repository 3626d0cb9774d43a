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

// Computes the scan line of a closed binary image. Returns false when the
// image has no white pixel (value 255), so no line can be drawn.
bool PCA(const cv::Mat& closed, ScanLine* line);

}  // namespace cw
