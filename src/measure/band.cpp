#include "measure/band.h"

#include "measure/line.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace cw {

namespace {

// White pixels under the line shifted by `shift` rows (negative is up),
// column by column, stopping at the first column whose row leaves the image.
int CountShifted(const cv::Mat& image, int x_min, const std::vector<int>& rows, int shift) {
  int region = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int r = rows[i] + shift;
    if (r < 0 || r > image.rows - 1) break;
    const int x = x_min + static_cast<int>(i);
    if (image.ptr<std::uint8_t>(r)[x] == 255) ++region;
  }
  return region;
}

}  // namespace

BandExtent BandExtentOf(const cv::Mat& image, cv::Point vec1, cv::Point vec2, int y_coordinate,
                        double standard_white) {
  CV_Assert(image.type() == CV_8UC1);
  const int x_min = std::min(vec1.x, vec2.x);
  const int x_max = std::max(vec1.x, vec2.x);
  const int y_max = image.rows;

  // The line's rows at the counted columns, once for every shift.
  std::vector<int> rows;
  rows.reserve(static_cast<std::size_t>(std::max(0, x_max - x_min)));
  for (int x = x_min; x < x_max; ++x) rows.push_back(line_y(vec1, vec2, x));

  BandExtent band;
  band.region_origin = CountShifted(image, x_min, rows, 0);
  const double threshold = static_cast<double>(band.region_origin) * standard_white;

  band.white_y_min = 0;
  for (int s = 1; s <= y_coordinate; ++s) {
    if (static_cast<double>(CountShifted(image, x_min, rows, -s)) < threshold) {
      band.white_y_min = y_coordinate - s;
      break;
    }
  }
  band.white_y_max = y_max - 1;
  for (int s = 1; s <= y_max - y_coordinate - 1; ++s) {
    if (static_cast<double>(CountShifted(image, x_min, rows, s)) < threshold) {
      band.white_y_max = y_coordinate + s;
      break;
    }
  }
  return band;
}

}  // namespace cw
