// The profile across the rectified row and the square wave that fits it: a
// period, a phase (where a stripe's centre lies) and a duty (the stripe's
// share of the period), found coarsely over the whole range and then refined.
// The profile is each column's brightness read against the asphalt and the
// paint within about a period of it.
#include "second/steps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cw::second {
namespace {

// Correlation of the profile with a square wave over [lo, hi), from the
// prefix sums of the profile (fractional window edges interpolated).
struct Scorer {
  std::vector<double> prefix;  // prefix[i] = sum of profile[0..i)
  int lo, hi;
  double mean = 0.0, spread = 0.0;  // over [lo, hi)

  double Sum(double a, double b) const {
    a = std::clamp(a, static_cast<double>(lo), static_cast<double>(hi));
    b = std::clamp(b, static_cast<double>(lo), static_cast<double>(hi));
    if (b <= a) return 0.0;
    return At(b) - At(a);
  }
  double At(double x) const {
    const int i =
        std::clamp(static_cast<int>(std::floor(x)), 0, static_cast<int>(prefix.size()) - 2);
    const double f = x - i;
    return prefix[static_cast<std::size_t>(i)] +
           f * (prefix[static_cast<std::size_t>(i) + 1] - prefix[static_cast<std::size_t>(i)]);
  }
  double Score(double period, double phase, double duty) const {
    const double n = hi - lo;
    double on = 0.0, s_on = 0.0;
    const double half = duty * period / 2.0;
    const double k0 = std::floor((lo - phase) / period) - 1;
    for (double k = k0;; k += 1.0) {
      const double c = phase + k * period;
      if (c - half >= hi) break;
      const double a = std::max(c - half, static_cast<double>(lo));
      const double b = std::min(c + half, static_cast<double>(hi));
      if (b <= a) continue;
      on += b - a;
      s_on += Sum(a, b);
    }
    if (on <= 0.0 || on >= n || spread <= 0.0) return 0.0;
    const double cov = s_on - on * mean;
    return cov / std::sqrt(on * (1.0 - on / n)) / spread;
  }
};

}  // namespace

std::vector<double> LocalLevel(const std::vector<double>& brightness, const std::vector<bool>& seen,
                               double period, int lo, int hi) {
  const int n = static_cast<int>(brightness.size());
  std::vector<double> level(brightness.size(), 0.0);
  if (n == 0 || seen.size() != brightness.size()) return level;
  const int reach = std::max(2, static_cast<int>(std::ceil(0.75 * period)));
  std::vector<double> dark(level.size(), 0.0), bright(level.size(), 0.0);
  std::vector<bool> known(level.size(), false);
  for (int x = 0; x < n; ++x) {
    double a = 1e9, b = -1e9;
    for (int i = std::max(0, x - reach); i <= std::min(n - 1, x + reach); ++i) {
      if (!seen[static_cast<std::size_t>(i)]) continue;
      a = std::min(a, brightness[static_cast<std::size_t>(i)]);
      b = std::max(b, brightness[static_cast<std::size_t>(i)]);
    }
    if (b < a) continue;
    known[static_cast<std::size_t>(x)] = true;
    dark[static_cast<std::size_t>(x)] = a;
    bright[static_cast<std::size_t>(x)] = b;
  }
  std::vector<double> spans;
  for (int x = std::max(0, lo); x < std::min(n, hi); ++x)
    if (known[static_cast<std::size_t>(x)])
      spans.push_back(bright[static_cast<std::size_t>(x)] - dark[static_cast<std::size_t>(x)]);
  double usual = 2.0;
  if (!spans.empty()) {
    std::nth_element(spans.begin(), spans.begin() + static_cast<long>(spans.size() / 2),
                     spans.end());
    usual = std::max(usual, spans[spans.size() / 2]);
  }
  for (int x = 0; x < n; ++x) {
    const auto i = static_cast<std::size_t>(x);
    if (!known[i] || !seen[i]) continue;
    const double span = std::max(bright[i] - dark[i], usual);
    level[i] = std::clamp((brightness[i] - dark[i]) / span, 0.0, 1.0);
  }
  return level;
}

WaveFit FitWave(const std::vector<double>& profile, int lo, int hi, double min_period,
                double max_period) {
  WaveFit best;
  lo = std::max(lo, 0);
  hi = std::min(hi, static_cast<int>(profile.size()));
  // An endless period (a row whose plane degenerates) has no fit: the
  // search below would never end.
  if (hi - lo < 8 || !std::isfinite(min_period) || !std::isfinite(max_period) || min_period < 2.0 ||
      max_period < min_period)
    return best;
  Scorer s;
  s.lo = lo;
  s.hi = hi;
  s.prefix.assign(profile.size() + 1, 0.0);
  for (std::size_t i = 0; i < profile.size(); ++i) s.prefix[i + 1] = s.prefix[i] + profile[i];
  s.mean =
      (s.prefix[static_cast<std::size_t>(hi)] - s.prefix[static_cast<std::size_t>(lo)]) / (hi - lo);
  double ss = 0.0;
  for (int i = lo; i < hi; ++i)
    ss += (profile[static_cast<std::size_t>(i)] - s.mean) *
          (profile[static_cast<std::size_t>(i)] - s.mean);
  s.spread = std::sqrt(ss);
  // A flat profile: no wave, whatever the rounding of its sums says.
  if (s.spread <= 1e-9 * std::sqrt(hi - lo) * std::max(1.0, std::abs(s.mean))) return best;
  auto consider = [&](double period, double phase, double duty) {
    const double score = s.Score(period, phase, duty);
    if (score > best.score) best = {period, phase, duty, score};
  };
  for (double period = min_period; period <= max_period; period *= 1.005) {
    for (double duty = 0.3; duty <= 0.701; duty += 0.05) {
      for (int k = 0; k < 40; ++k) consider(period, period * k / 40.0, duty);
    }
  }
  // No wave fits better than none (a flat profile): nothing to refine, and
  // a period of zero would never end the scorer's walk.
  if (best.period <= 0.0) return best;
  for (int round = 0; round < 2; ++round) {
    const WaveFit c = best;
    const double step = round == 0 ? 1.0 : 0.2;
    for (int dp = -5; dp <= 5; ++dp) {
      const double period = c.period * (1.0 + 0.002 * step * dp);
      for (int dd = -5; dd <= 5; ++dd) {
        const double duty = std::clamp(c.duty + 0.01 * step * dd, 0.2, 0.8);
        for (int dq = -5; dq <= 5; ++dq)
          consider(period, c.phase + c.period * 0.005 * step * dq, duty);
      }
    }
  }
  best.score = std::clamp(best.score, 0.0, 1.0);
  return best;
}

}  // namespace cw::second
