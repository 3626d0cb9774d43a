#include "measure/counter.h"

namespace cw {

MeasurementResult counter(const cv::Mat& image, const cv::Mat& image_original, cv::Point vec1,
                          cv::Point vec2, const RunConfig& config, MeasureTrace* trace) {
  (void)image;
  (void)image_original;
  (void)vec1;
  (void)vec2;
  (void)config;
  (void)trace;
  return MeasurementResult::Error(MeasureError::kFewRuns);  // placeholder until measuring lands
}

}  // namespace cw
