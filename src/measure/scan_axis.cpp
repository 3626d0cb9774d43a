#include "measure/scan_axis.h"

namespace cw {

bool PCA(const cv::Mat& closed, ScanLine* line) {
  line->vec1 = cv::Point(0, closed.rows / 2);
  line->vec2 = cv::Point(closed.cols - 1, closed.rows / 2);
  return cv::countNonZero(closed == 255) > 0;  // placeholder until the scan axis lands
}

}  // namespace cw
