// Crossing localisation: every template is matched against the photograph,
// the best box is widened, cut out and scaled back to the photograph's size.
#pragma once

#include "types.h"

#include <opencv2/core.hpp>

#include <vector>

namespace cw {

// What localisation found, for the inspection pictures. Filled only when a
// caller asks for it.
struct LocateTrace {
  int template_index = -1;  // the chosen template, in template order
  double score = 0.0;       // its best matching score
  cv::Rect matched;         // the chosen template's box in the photograph
  cv::Rect widened;         // the cut-out: columns x_min..x_max-1, rows y_min..y_max-1
};

// Scales `image` to exactly x columns and y rows with bilinear interpolation.
cv::Mat resize(int x, int y, const cv::Mat& image);

// Finds the crossing in `photo` and returns the cut-out scaled to the
// photograph's size, or an empty image when the widened box holds no pixel
// (degenerate sizes only). Throws RunError when there is no template, a
// template could not be decoded, or a template is larger than the photograph.
cv::Mat cw_locate(const NamedImage& photo, const std::vector<NamedImage>& templates, int method,
                  LocateTrace* trace = nullptr);

}  // namespace cw
