#include "measure/scan_axis.h"

#include "numeric/numeric.h"

#include <cmath>
#include <cstdint>

namespace cw {

namespace {

// Exact sums over the white pixels (x, y) = (column, row).
struct WhiteSums {
  std::int64_t n = 0;
  std::int64_t sx = 0;
  std::int64_t sy = 0;
  std::int64_t sxx = 0;
  std::int64_t sxy = 0;
  std::int64_t syy = 0;
};

// One pass over the rows. Each row sums its own count, x and x*x; the row's
// y then enters through products, which keeps the inner loop to three
// branch-free additions per pixel.
WhiteSums SumWhite(const cv::Mat& closed) {
  WhiteSums s;
  const int cols = closed.cols;
  for (int y = 0; y < closed.rows; ++y) {
    const std::uint8_t* p = closed.ptr<std::uint8_t>(y);
    std::int64_t count = 0;
    std::int64_t sum_x = 0;
    std::int64_t sum_xx = 0;
    for (int x = 0; x < cols; ++x) {
      const std::int64_t white = p[x] == 255 ? 1 : 0;
      const std::int64_t wx = white * x;
      count += white;
      sum_x += wx;
      sum_xx += wx * x;
    }
    if (count == 0) continue;
    const std::int64_t yy = y;
    s.n += count;
    s.sx += sum_x;
    s.sxx += sum_xx;
    s.sy += count * yy;
    s.syy += count * yy * yy;
    s.sxy += sum_x * yy;
  }
  return s;
}

// One end of the line: its row at `column` is `row_at`; when that row is
// outside the image the end moves to where the line crosses the top edge or
// the bottom edge (taken with the last row, h - 1).
cv::Point LineEnd(int column, double row_at, double cx, double cy, double dx, double dy, int h) {
  if (row_at < 0.0) {
    const double x = (0.0 - cy) * dx / dy + cx;
    return {TruncToInt(x), 0};
  }
  if (row_at >= static_cast<double>(h)) {
    const double x = (static_cast<double>(h - 1) - cy) * dx / dy + cx;
    return {TruncToInt(x), h - 1};
  }
  return {column, TruncToInt(row_at)};
}

}  // namespace

cv::Vec2d AxisDirection(double cxx, double cxy, double cyy) {
  if (cxy == 0.0) return {1.0, 0.0};
  const double p = (cxx - cyy) / 2.0;
  const double r = std::sqrt(p * p + cxy * cxy);
  const double z = p >= 0.0 ? p + r : p - r;
  const double norm = std::sqrt(z * z + cxy * cxy);
  return {z / norm, cxy / norm};
}

bool PCA(const cv::Mat& closed, ScanLine* line) {
  CV_Assert(closed.type() == CV_8UC1);
  const WhiteSums s = SumWhite(closed);
  if (s.n == 0) return false;

  const double n = static_cast<double>(s.n);
  const double cx = static_cast<double>(s.sx) / n;
  const double cy = static_cast<double>(s.sy) / n;
  const double cxx = static_cast<double>(s.sxx) / n - cx * cx;
  const double cxy = static_cast<double>(s.sxy) / n - cx * cy;
  const double cyy = static_cast<double>(s.syy) / n - cy * cy;

  const cv::Vec2d u = AxisDirection(cxx, cxy, cyy);
  // The direction is taken back from the point 100 pixels along the axis.
  const double px = cx + 100.0 * u[0];
  const double py = cy + 100.0 * u[1];
  const double dx = px - cx;
  const double dy = py - cy;

  const int w = closed.cols;
  const int h = closed.rows;
  const double y1_start = dy * (0.0 - cx) / dx + cy;
  const double y1_end = dy * (static_cast<double>(w - 1) - cx) / dx + cy;
  line->vec1 = LineEnd(0, y1_start, cx, cy, dx, dy, h);
  line->vec2 = LineEnd(w - 1, y1_end, cx, cy, dx, dy, h);
  return true;
}

}  // namespace cw
