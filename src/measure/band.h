// The band extent, the second stage of the measurement: how far the
// stripes reach above and below the scan line, found by shifting the line
// up and down a row at a time until it covers clearly fewer white pixels
// than the line itself.
#pragma once

#include <opencv2/core.hpp>

namespace cw {

struct BandExtent {
  int region_origin = 0;  // white pixels on the line itself
  int white_y_min = 0;    // y_coordinate - s for the first upward shift below the threshold
  int white_y_max = 0;    // y_coordinate + s for the first downward shift below the threshold
};

// Counts over the columns min(vec1.x, vec2.x) .. max(vec1.x, vec2.x) - 1
// (the last column of the scan is left out). The threshold is the line's
// own count times standard_white; a shift whose count is strictly below it
// ends that direction's scan. The upward scan tries y_coordinate shifts and
// the downward scan rows - 1 - y_coordinate; a shift's count stops at the
// first column whose shifted row leaves the image. Without a count below
// the threshold the bounds are 0 and rows - 1.
BandExtent BandExtentOf(const cv::Mat& image, cv::Point vec1, cv::Point vec2, int y_coordinate,
                        double standard_white);

}  // namespace cw
