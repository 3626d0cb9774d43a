#include "locate/condition.h"

#include <opencv2/imgproc.hpp>

namespace cw {

cv::Mat MakeGammaTable(const ConfigValue& gamma) {
  (void)gamma.AsReal();
  cv::Mat table(1, 256, CV_8U);
  for (int i = 0; i < 256; ++i) table.at<std::uint8_t>(i) = static_cast<std::uint8_t>(i);
  return table;  // placeholder until conditioning lands
}

ConditionedImages Condition(const cv::Mat& img_resize, const cv::Mat& gamma_table,
                            const RunConfig& config) {
  (void)gamma_table;
  (void)config;
  cv::Mat grey;
  cv::cvtColor(img_resize, grey, cv::COLOR_BGR2GRAY);
  ConditionedImages out;
  cv::threshold(grey, out.plain, 0, 255, cv::THRESH_OTSU);
  out.closed = out.plain.clone();
  return out;  // placeholder until conditioning lands
}

}  // namespace cw
