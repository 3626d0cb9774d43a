// The stripe measurement of one photograph: the white runs along the scan
// line and the stripe count, the band of stripes above and below the line,
// and the wear rate from the turned plain binary image.
#pragma once

#include "config/run_config.h"
#include "measure/band.h"
#include "measure/stripes.h"
#include "measure/wear.h"
#include "types.h"

#include <opencv2/core.hpp>

#include <vector>

namespace cw {

// The stage whose outcome ended the measurement.
enum class MeasureStage {
  kNone = 0,       // not measured (yet)
  kStripeScan = 1, // error:1 or error:2
  kBandExtent = 2, // never ends it; listed for completeness
  kAlignment = 3,  // error:3, or the count with the wear rate
};

// What the measurement computed on the way, for the inspection pictures.
// Filled only when a caller asks for it; the fields of stages that did not
// run keep their defaults.
struct MeasureTrace {
  MeasureStage ended_at = MeasureStage::kNone;
  MeasurementResult result;

  // Stripe scan.
  cv::Point vec1;
  cv::Point vec2;
  int x_min = 0;
  int x_max = 0;
  std::vector<WhiteRun> runs;   // scan order
  std::vector<int> ind_sorted;  // scan positions by decreasing length
  double first_width = 0.0;     // width estimate before averaging
  int index_width = 0;          // sorted position of the representative run
  double white_width = 0.0;     // the averaged stripe width
  double end_threshold = 0.0;   // runs longer than this can mark an end
  std::vector<bool> long_runs;  // per run in scan order: longer than end_threshold
  cv::Point left;
  cv::Point right;
  double crosswalk_dist = 0.0;
  int cw_num = 0;
  int y_coordinate = 0;

  // Band extent.
  int region_origin = 0;
  int white_y_min = 0;
  int white_y_max = 0;

  // Alignment and wear rate: the turned image, the turned ends, the
  // trimming box, the white count and the ideal area.
  Alignment alignment;
};

// Measures the stripes of one photograph. Returns the stripe count with the
// wear rate, or one of the codes error:1, error:2, error:3. Throws RunError
// naming the key when a tuning value cannot be used (width_ratio of 1 or
// more, a value that is not a number). Each tuning value is read only where
// it is first needed: dif_white_line, width_ratio and standard_white_width
// once at least two runs were found, standard_white in the band stage.
MeasurementResult counter(const cv::Mat& image, const cv::Mat& image_original, cv::Point vec1,
                          cv::Point vec2, const RunConfig& config, MeasureTrace* trace = nullptr);

}  // namespace cw
