// The paint mask: a pixel is paint when it is clearly brighter than the road
// around it and carries little colour. The road level is a low percentile of
// the brightness over a few neighbouring squares, so that a white stripe
// wider than one square still sees asphalt in its neighbours.
#include "second/steps.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace cw::second {
namespace {

// How much brighter than its lower part (the median grey level) the top two
// fifths of a picture are when they show sky and walls, not road.
constexpr double kStreetTop = 1.1;
// The most a channel is scaled to take the light's colour out of the road:
// enough for dusk (asphalt and paint alike half again as red as blue), not
// so much that white paint on a red or green road surface turns coloured.
constexpr double kMostCast = 1.25;

}  // namespace

int OtsuBin(const std::vector<double>& hist) {
  double total = 0.0, sum = 0.0;
  for (std::size_t i = 0; i < hist.size(); ++i) {
    total += hist[i];
    sum += static_cast<double>(i) * hist[i];
  }
  double w0 = 0.0, s0 = 0.0, best = -1.0;
  int at = 0;
  for (std::size_t i = 0; i < hist.size(); ++i) {
    w0 += hist[i];
    s0 += static_cast<double>(i) * hist[i];
    const double w1 = total - w0;
    if (w0 <= 0.0 || w1 <= 0.0) continue;
    const double m0 = s0 / w0, m1 = (sum - s0) / w1;
    const double between = w0 * w1 * (m0 - m1) * (m0 - m1);
    if (between > best) {
      best = between;
      at = static_cast<int>(i);
    }
  }
  return at;
}

cv::Mat RoadLevel(const cv::Mat& gray, int block) {
  block = std::max(4, block);
  const int nx = (gray.cols + block - 1) / block, ny = (gray.rows + block - 1) / block;
  std::vector<std::array<int, 64>> hist(static_cast<std::size_t>(nx * ny));
  for (auto& h : hist) h.fill(0);
  for (int y = 0; y < gray.rows; ++y) {
    const auto* g = gray.ptr<std::uint8_t>(y);
    auto* row = &hist[static_cast<std::size_t>((y / block) * nx)];
    for (int x = 0; x < gray.cols; ++x) ++row[x / block][g[x] >> 2];
  }
  // A low percentile over each square and the two rings of squares around it.
  cv::Mat grid(ny, nx, CV_32F);
  for (int by = 0; by < ny; ++by) {
    for (int bx = 0; bx < nx; ++bx) {
      std::array<int, 64> h{};
      int n = 0;
      for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
          const int qx = bx + dx, qy = by + dy;
          if (qx < 0 || qy < 0 || qx >= nx || qy >= ny) continue;
          const auto& src = hist[static_cast<std::size_t>(qy * nx + qx)];
          for (int i = 0; i < 64; ++i) {
            h[static_cast<std::size_t>(i)] += src[static_cast<std::size_t>(i)];
            n += src[static_cast<std::size_t>(i)];
          }
        }
      }
      const int want = std::max(1, n * 3 / 10);
      int acc = 0, bin = 0;
      for (; bin < 63; ++bin) {
        acc += h[static_cast<std::size_t>(bin)];
        if (acc >= want) break;
      }
      grid.at<float>(by, bx) = std::max(1.0f, static_cast<float>(bin * 4 + 2));
    }
  }
  cv::Mat road;
  cv::resize(grid, road, gray.size(), 0, 0, cv::INTER_LINEAR);
  return road;
}

PaintImage MakePaintImage(const cv::Mat& bgr, int block) {
  PaintImage p;
  cv::cvtColor(bgr, p.gray, cv::COLOR_BGR2GRAY);
  p.road = RoadLevel(p.gray, block);
  cv::Mat g32;
  p.gray.convertTo(g32, CV_32F);
  cv::divide(g32, cv::max(p.road, 8.0f), p.ratio);
  // The threshold: Otsu's split of the ratios above the road level, kept
  // within sensible bounds. Where the top of the picture is not road (a
  // street view: sky and walls, much brighter than the road level there),
  // only the lower three fifths count, where the ground is, and the
  // threshold stays at most half again the road level, so that the sky
  // does not lift it past paint in a tree's shadow or at dusk.
  std::vector<std::uint8_t> top, bottom;
  for (int y = 0; y < p.gray.rows; y += 4) {
    const auto* g = p.gray.ptr<std::uint8_t>(y);
    auto& to = y < p.gray.rows * 2 / 5 ? top : bottom;
    for (int x = 0; x < p.gray.cols; x += 4) to.push_back(g[x]);
  }
  const auto median = [](std::vector<std::uint8_t>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return static_cast<double>(v[v.size() / 2]);
  };
  const bool street =
      !top.empty() && !bottom.empty() && median(top) > kStreetTop * std::max(1.0, median(bottom));
  std::vector<double> hist(128, 0.0);
  for (int y = street ? p.ratio.rows * 2 / 5 : 0; y < p.ratio.rows; ++y) {
    const auto* r = p.ratio.ptr<float>(y);
    for (int x = 0; x < p.ratio.cols; ++x) {
      const int bin = static_cast<int>((r[x] - 1.0f) * 64.0f);
      if (bin >= 0) ++hist[static_cast<std::size_t>(std::min(bin, 127))];
    }
  }
  const double otsu = 1.0 + (OtsuBin(hist) + 0.5) / 64.0;
  p.threshold = std::clamp(otsu, 1.18, street ? 1.5 : 1.8);
  // Little colour: the spread of the channels against their maximum, once
  // the light's own colour is taken out (dusk, a street lamp or a camera's
  // white balance tint asphalt and paint alike): each channel scaled so
  // that the road's median colour, over the part of the picture the
  // threshold was taken from, is grey.
  std::array<double, 3> gain{1.0, 1.0, 1.0};
  {
    std::array<std::vector<std::uint8_t>, 3> channel;
    for (int y = street ? bgr.rows * 2 / 5 : 0; y < bgr.rows; y += 4) {
      const auto* c = bgr.ptr<cv::Vec3b>(y);
      for (int x = 0; x < bgr.cols; x += 4)
        for (std::size_t k = 0; k < 3; ++k) channel[k].push_back(c[x][static_cast<int>(k)]);
    }
    if (!channel[0].empty()) {
      std::array<double, 3> level{};
      for (std::size_t k = 0; k < 3; ++k) level[k] = std::max(1.0, median(channel[k]));
      const double grey = (level[0] + level[1] + level[2]) / 3.0;
      for (std::size_t k = 0; k < 3; ++k)
        gain[k] = std::clamp(grey / level[k], 1.0 / kMostCast, kMostCast);
    }
  }
  p.paint.create(bgr.size(), CV_8U);
  for (int y = 0; y < bgr.rows; ++y) {
    const auto* c = bgr.ptr<cv::Vec3b>(y);
    const auto* r = p.ratio.ptr<float>(y);
    auto* m = p.paint.ptr<std::uint8_t>(y);
    for (int x = 0; x < bgr.cols; ++x) {
      const double b = c[x][0] * gain[0], g = c[x][1] * gain[1], red = c[x][2] * gain[2];
      const double hi = std::max({b, g, red}), lo = std::min({b, g, red});
      const bool grey = (hi - lo) < 0.3 * std::max(hi, 1.0);
      m[x] = (grey && r[x] > p.threshold) ? 255 : 0;
    }
  }
  return p;
}

}  // namespace cw::second
