#include "locate/locate.h"

#include <opencv2/imgproc.hpp>

namespace cw {

cv::Mat resize(int x, int y, const cv::Mat& image) {
  cv::Mat out;
  cv::resize(image, out, cv::Size(x, y), 0, 0, cv::INTER_LINEAR);
  return out;
}

cv::Mat cw_locate(const NamedImage& photo, const std::vector<NamedImage>& templates, int method,
                  LocateTrace* trace) {
  (void)templates;
  (void)method;
  (void)trace;
  return photo.image.clone();  // placeholder until localisation lands
}

}  // namespace cw
