#include "locate/template_match.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

namespace cw {

namespace {

// What the normalisation needs of the template, computed as the library
// computes it for TM_CCOEFF_NORMED.
struct TemplateStats {
  cv::Scalar mean;
  double norm = 0.0;      // sqrt(sum of the channels' variances) / sqrt(1 / area)
  double inv_area = 0.0;  // 1 / (rows * cols)
  bool flat = false;      // no variance at all: every score is 1
};

TemplateStats StatsOf(const cv::Mat& templ) {
  TemplateStats stats;
  stats.inv_area = 1. / (static_cast<double>(templ.rows) * templ.cols);
  cv::Scalar sdv;
  cv::meanStdDev(templ, stats.mean, sdv);
  double norm = sdv[0] * sdv[0] + sdv[1] * sdv[1] + sdv[2] * sdv[2] + sdv[3] * sdv[3];
  if (norm < DBL_EPSILON) {
    stats.flat = true;
    return stats;
  }
  norm = std::sqrt(norm);
  norm /= std::sqrt(stats.inv_area);
  stats.norm = norm;
  return stats;
}

// Turns one cross-correlation score into the normalised coefficient, given
// the window's sum `s` and sum of squares `q` per channel. The same
// operations in the same order as the library's, on the same doubles: the
// sums convert exactly, being whole numbers below 2^53.
template <int CN>
inline float Normalise(float ccorr, const std::int64_t* s, const std::int64_t* q,
                       const TemplateStats& stats) {
  double num = ccorr;
  double t;
  double wnd_mean2 = 0;
  double wnd_sum2 = 0;
  for (int k = 0; k < CN; ++k) {
    t = static_cast<double>(s[k]);
    wnd_mean2 += t * t;
    num -= t * stats.mean[k];
  }
  wnd_mean2 *= stats.inv_area;
  for (int k = 0; k < CN; ++k) {
    t = static_cast<double>(q[k]);
    wnd_sum2 += t;
  }
  // The library's MAX(a, 0) is (a < 0 ? 0 : a), as std::max(a, 0.0) is.
  const double diff2 = std::max(wnd_sum2 - wnd_mean2, 0.0);
  if (diff2 <= std::min(0.5, 10 * FLT_EPSILON * wnd_sum2)) {
    t = 0;  // a window without variance (up to rounding)
  } else {
    t = std::sqrt(diff2) * stats.norm;
  }
  if (std::fabs(num) < t) {
    num /= t;
  } else if (std::fabs(num) < t * 1.125) {
    num = num > 0 ? 1 : -1;
  } else {
    num = 0;
  }
  return static_cast<float>(num);
}

// Normalises `scores` (the cross-correlation, in place). The sums over the
// template's rows are kept per column and channel and moved down one row
// at a time (the row leaving the window subtracted, the row entering it
// added); each row's window sums are then slid across the columns the same
// way. Every sum is a whole number in 64 bits, so none of this order
// matters to the result.
template <int CN>
void NormaliseScores(const cv::Mat& photo, cv::Size templ_size, const TemplateStats& stats,
                     cv::Mat& scores) {
  const int tw = templ_size.width;
  const int th = templ_size.height;
  const int n = photo.cols * CN;
  std::vector<std::int64_t> col(static_cast<std::size_t>(n), 0);
  std::vector<std::int64_t> col_sq(static_cast<std::size_t>(n), 0);
  for (int y = 0; y < th; ++y) {
    const uchar* row = photo.ptr<uchar>(y);
    for (int x = 0; x < n; ++x) {
      const std::int64_t v = row[x];
      col[x] += v;
      col_sq[x] += v * v;
    }
  }
  for (int i = 0; i < scores.rows; ++i) {
    std::int64_t s[CN] = {};
    std::int64_t q[CN] = {};
    for (int x = 0; x < tw; ++x) {
      for (int k = 0; k < CN; ++k) {
        s[k] += col[x * CN + k];
        q[k] += col_sq[x * CN + k];
      }
    }
    float* out = scores.ptr<float>(i);
    for (int j = 0; j < scores.cols; ++j) {
      out[j] = Normalise<CN>(out[j], s, q, stats);
      if (j + 1 < scores.cols) {
        const int enter = (j + tw) * CN;
        const int leave = j * CN;
        for (int k = 0; k < CN; ++k) {
          s[k] += col[enter + k] - col[leave + k];
          q[k] += col_sq[enter + k] - col_sq[leave + k];
        }
      }
    }
    if (i + 1 < scores.rows) {
      const uchar* enter = photo.ptr<uchar>(i + th);
      const uchar* leave = photo.ptr<uchar>(i);
      for (int x = 0; x < n; ++x) {
        const std::int64_t a = enter[x];
        const std::int64_t b = leave[x];
        col[x] += a - b;
        col_sq[x] += a * a - b * b;
      }
    }
  }
}

}  // namespace

bool IsFlatTemplate(const cv::Mat& templ) { return StatsOf(templ).flat; }

void NormaliseCcoeffNormed(const cv::Mat& photo, const cv::Mat& templ, cv::Mat& scores) {
  const TemplateStats stats = StatsOf(templ);
  if (stats.flat) {
    scores = cv::Scalar::all(1);
    return;
  }
  switch (photo.channels()) {
    case 1:
      NormaliseScores<1>(photo, templ.size(), stats, scores);
      break;
    case 2:
      NormaliseScores<2>(photo, templ.size(), stats, scores);
      break;
    case 3:
      NormaliseScores<3>(photo, templ.size(), stats, scores);
      break;
    default:
      NormaliseScores<4>(photo, templ.size(), stats, scores);
      break;
  }
}

cv::Mat MatchCcoeffNormed(const cv::Mat& photo, const cv::Mat& templ) {
  CV_Assert(photo.type() == templ.type() && photo.dims <= 2 && templ.dims <= 2);
  CV_Assert(!templ.empty() && templ.cols <= photo.cols && templ.rows <= photo.rows);
  const int cn = photo.channels();
  cv::Mat scores;
  if (photo.depth() != CV_8U || cn > 4) {
    cv::matchTemplate(photo, templ, scores, cv::TM_CCOEFF_NORMED);
    return scores;
  }
  if (IsFlatTemplate(templ)) {
    return cv::Mat(photo.rows - templ.rows + 1, photo.cols - templ.cols + 1, CV_32F,
                   cv::Scalar::all(1));
  }
  cv::matchTemplate(photo, templ, scores, cv::TM_CCORR);
  NormaliseCcoeffNormed(photo, templ, scores);
  return scores;
}

}  // namespace cw
