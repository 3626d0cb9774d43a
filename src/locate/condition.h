// Image conditioning: the gamma table, the replacement of strongly coloured
// pixels by the mean colour, and the two Otsu binary images (closed and
// plain) that the stripe measurement reads.
#pragma once

#include "config/run_config.h"

#include <opencv2/core.hpp>

#include <cstdint>

namespace cw {

// The 256-entry gamma table (CV_8U, 1 x 256) for `gamma`. Throws RunError
// naming the key when the value is not a number greater than 0.
cv::Mat MakeGammaTable(const ConfigValue& gamma);

struct ConditionedImages {
  cv::Mat closed;  // img_gray: Otsu binarisation followed by the closing
  cv::Mat plain;   // img_original_gray: the same binarisation, no closing
};

// Gamma table, hsv, gray and the plain binarisation of one scaled cut-out.
// Throws RunError naming the key when s_thresh or num_morpho_iter cannot be
// used.
ConditionedImages Condition(const cv::Mat& img_resize, const cv::Mat& gamma_table,
                            const RunConfig& config);

}  // namespace cw
