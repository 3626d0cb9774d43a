// The scene generator's random draws and noise fields, shared by the views
// from above and the eye-level views. Every draw comes from OpenCV's
// generator, whose sequence is fixed for a seed on every platform.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cw::scene::detail {

// Uniform and normal draws from OpenCV's generator, whose sequence is fixed
// for a seed on every platform.
class Draw {
 public:
  // The seed is mixed first (SplitMix64): OpenCV's generator gives nearby
  // first draws for nearby seeds.
  explicit Draw(std::uint64_t seed) : rng_(Mix(seed)) {}
  double Uniform(double lo, double hi) { return lo + (hi - lo) * rng_.uniform(0.0, 1.0); }
  int Int(int lo, int hi) { return lo + static_cast<int>(rng_.uniform(0, hi - lo + 1)); }
  bool Chance(double p) { return rng_.uniform(0.0, 1.0) < p; }
  double Normal(double sigma) { return rng_.gaussian(sigma); }
  cv::RNG& rng() { return rng_; }

 private:
  static std::uint64_t Mix(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return z == 0 ? 1 : z;
  }
  cv::RNG rng_;
};

inline double Pick(double value, Draw& d, double lo, double hi) {
  return std::isnan(value) ? d.Uniform(lo, hi) : value;
}

// Smooth noise of roughly unit spread with features about `cell` pixels
// across: a coarse grid of normal values scaled up with cubic interpolation.
inline cv::Mat SmoothNoise(Draw& d, cv::Size size, double cell) {
  const int gw = std::max(2, static_cast<int>(size.width / cell) + 3);
  const int gh = std::max(2, static_cast<int>(size.height / cell) + 3);
  cv::Mat grid(gh, gw, CV_32F);
  d.rng().fill(grid, cv::RNG::NORMAL, 0.0, 1.0);
  cv::Mat big;
  cv::resize(grid, big, cv::Size(static_cast<int>(gw * cell), static_cast<int>(gh * cell)), 0, 0,
             cv::INTER_CUBIC);
  return big(cv::Rect(static_cast<int>(cell), static_cast<int>(cell), size.width, size.height))
      .clone();
}

// Several octaves of smooth noise, each half the cell and half the weight.
inline cv::Mat Fractal(Draw& d, cv::Size size, double cell, int octaves) {
  cv::Mat sum = cv::Mat::zeros(size, CV_32F);
  double weight = 1.0;
  for (int i = 0; i < octaves && cell >= 1.5; ++i) {
    sum += SmoothNoise(d, size, cell) * weight;
    cell /= 2.0;
    weight /= 2.0;
  }
  return sum;
}

inline cv::Mat PixelNoise(Draw& d, cv::Size size, double sigma) {
  cv::Mat n(size, CV_32F);
  d.rng().fill(n, cv::RNG::NORMAL, 0.0, sigma);
  return n;
}

// The score below which a share 1 - `wear` of `values` lies: paint whose
// score is at or above it is worn away. `values` is reordered.
inline float WearLimit(std::vector<float>* values, double wear) {
  const std::size_t keep =
      static_cast<std::size_t>(std::clamp((1.0 - wear) * static_cast<double>(values->size()), 0.0,
                                          static_cast<double>(values->size() - 1)));
  std::nth_element(values->begin(), values->begin() + static_cast<std::ptrdiff_t>(keep),
                   values->end());
  return (*values)[keep];
}

inline cv::Mat Blurred(const cv::Mat& m, double sigma) {
  cv::Mat out;
  cv::GaussianBlur(m, out, cv::Size(), sigma);
  return out;
}

}  // namespace cw::scene::detail
