// The stripe measurement of one photograph: the white runs along the scan
// line and the stripe count, the band of stripes above and below the line,
// and the wear rate from the turned plain binary image.
#pragma once

#include "config/run_config.h"
#include "types.h"

#include <opencv2/core.hpp>

namespace cw {

// What the measurement computed on the way, for the inspection pictures.
// Filled only when a caller asks for it.
struct MeasureTrace {};

// Measures the stripes of one photograph. Returns the stripe count with the
// wear rate, or one of the codes error:1, error:2, error:3. Throws RunError
// naming the key when a tuning value cannot be used (width_ratio of 1 or
// more, a value that is not a number).
MeasurementResult counter(const cv::Mat& image, const cv::Mat& image_original, cv::Point vec1,
                          cv::Point vec2, const RunConfig& config, MeasureTrace* trace = nullptr);

}  // namespace cw
