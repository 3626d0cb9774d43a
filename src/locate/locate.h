// Crossing localisation: every template is matched against the photograph,
// the best box is widened, cut out and scaled back to the photograph's size.
#pragma once

#include "types.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <vector>

namespace cw {

class SpectrumStore;

// What localisation found, for the inspection pictures. Filled only when a
// caller asks for it.
struct LocateTrace {
  int template_index = -1;  // the chosen template, in template order
  double score = 0.0;       // its best matching score
  cv::Rect matched;         // the chosen template's box in the photograph
  cv::Rect widened;         // the cut-out: columns x_min..x_max-1, rows y_min..y_max-1
};

// One template's best score over the photograph and where it lies.
struct TemplateMatch {
  double max_val = 0.0;
  cv::Point max_loc;  // top-left pixel of the template at its best score
};

// Scales `image` to exactly x columns and y rows with bilinear interpolation.
cv::Mat resize(int x, int y, const cv::Mat& image);

// Scores `templ` at every position of `photo` with `method` and returns the
// highest score with its position, the first in row order when it occurs
// more than once. The scores are cv::matchTemplate's to the bit;
// TM_CCOEFF_NORMED takes MatchCcoeffNormed (template_match.h), which needs
// a fraction of the library's memory. Both images must be non-empty and the template must fit.
TemplateMatch MatchTemplateBest(const cv::Mat& photo, const cv::Mat& templ, int method);

// Every template's best score and its position against `photo`, in template
// order, as cw_locate finds them (`parallel_matches` and `spectra` as
// there). Every template holds pixels and fits inside the photograph.
std::vector<TemplateMatch> MatchTemplates(const cv::Mat& photo,
                                          const std::vector<NamedImage>& templates, int method,
                                          int parallel_matches = 0,
                                          SpectrumStore* spectra = nullptr);

// The position of the highest value; the earliest wins a tie (exact
// comparison). `max_value` must not be empty.
std::size_t ChooseTemplate(const std::vector<double>& max_value);

// Widens the box top_left..bottom_right (one past its last column and row)
// by x_m // 4 on the left and right and y_m // 100 at the top and bottom,
// held at 0 below and at x_m - 1, y_m - 1 above: the photograph's last
// column and last row never belong to the cut-out.
PixelBox WidenBox(cv::Point top_left, cv::Point bottom_right, int x_m, int y_m);

// Finds the crossing in `photo` and returns the cut-out scaled to the
// photograph's size, or an empty image when the widened box holds no pixel
// (degenerate sizes only) or the photograph itself has none. The templates
// are matched concurrently; the choice among them is made in template order,
// so the result is the same as matching them one after another. At most
// `parallel_matches` run at once when it is 1 or more (each match holds
// about 230 MB at 12 MP); 0 lets them all run at once. For
// TM_CCOEFF_NORMED on 8-bit photographs the templates of a wave are
// correlated together (cross_corr.h), their tiles run at once, and their
// spectra are taken from `spectra` when given (kept for the run). There must
// be at least one template (MakePipelineContext ends the run before the
// first photograph otherwise). Throws RunError when a template could not be
// decoded or is larger than the photograph.
cv::Mat cw_locate(const NamedImage& photo, const std::vector<NamedImage>& templates, int method,
                  LocateTrace* trace = nullptr, int parallel_matches = 0,
                  SpectrumStore* spectra = nullptr);

}  // namespace cw
