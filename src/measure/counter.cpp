#include "measure/counter.h"

#include <algorithm>
#include <string>

namespace cw {

namespace {

// width_ratio must be below 1, or the averaging would take no run at all.
double ReadWidthRatio(const ConfigValue& value) {
  const double ratio = value.AsReal();
  if (!(ratio < 1.0)) {
    std::string message = value.file();
    message += ": \"";
    message += value.key();
    message += "\" must be below 1, found ";
    message += value.json().dump();
    throw RunError(message);
  }
  return ratio;
}

MeasurementResult Finish(MeasureTrace* trace, MeasureStage stage, const MeasurementResult& r) {
  if (trace != nullptr) {
    trace->ended_at = stage;
    trace->result = r;
  }
  return r;
}

}  // namespace

MeasurementResult counter(const cv::Mat& image, const cv::Mat& image_original, cv::Point vec1,
                          cv::Point vec2, const RunConfig& config, MeasureTrace* trace) {
  // Stage 1: the stripe scan.
  std::vector<WhiteRun> runs = ScanRuns(image, vec1, vec2);
  if (trace != nullptr) {
    trace->vec1 = vec1;
    trace->vec2 = vec2;
    trace->x_min = std::min(vec1.x, vec2.x);
    trace->x_max = std::max(vec1.x, vec2.x);
    trace->runs = runs;
  }
  if (runs.size() < 2) {
    return Finish(trace, MeasureStage::kStripeScan, MeasurementResult::Error(MeasureError::kFewRuns));
  }
  const double dif_white_line = config.dif_white_line.AsReal();
  const double width_ratio = ReadWidthRatio(config.width_ratio);
  const double standard_white_width = config.standard_white_width.AsReal();
  const StripeCount count =
      CountStripes(runs, vec1, vec2, dif_white_line, width_ratio, standard_white_width);
  const StripeSummary& s = count.summary;
  if (trace != nullptr) {
    trace->ind_sorted = count.ind_sorted;
    trace->first_width = count.first_width;
    trace->index_width = count.index_width;
    trace->white_width = s.white_width;
    trace->end_threshold = count.end_threshold;
    trace->long_runs = count.long_runs;
  }
  if (count.has_error) {
    return Finish(trace, MeasureStage::kStripeScan, MeasurementResult::Error(count.error));
  }
  if (trace != nullptr) {
    trace->left = s.left;
    trace->right = s.right;
    trace->crosswalk_dist = count.crosswalk_dist;
    trace->cw_num = s.cw_num;
    trace->y_coordinate = s.y_coordinate;
  }

  // Stage 2: the band extent.
  const BandExtent band =
      BandExtentOf(image, vec1, vec2, s.y_coordinate, config.standard_white.AsReal());
  if (trace != nullptr) {
    trace->region_origin = band.region_origin;
    trace->white_y_min = band.white_y_min;
    trace->white_y_max = band.white_y_max;
  }

  // Stage 3: alignment and wear rate.
  Alignment a = AlignAndRate(image_original, s, band.white_y_min, band.white_y_max);
  if (trace != nullptr) trace->alignment = a;
  return Finish(trace, MeasureStage::kAlignment, a.result);
}

}  // namespace cw
