// The steps of the second reading, each a pure function, declared here so
// that each can be tried on a small fixture of its own:
//   paint mask   bright, unsaturated pixels against a local road estimate;
//   bars         bar-shaped pieces of paint (centre, long axis, length, width);
//   row          the bars that agree with parallel stripes on the ground seen
//                in perspective, and the quadrilateral they span;
//   rectify      the homography of that quadrilateral to a top-down rectangle;
//   profile      the period and phase of the rectified row, stripe by stripe;
//   wear         the unpainted share inside the stripes, read against the
//                asphalt beside each one.
#pragma once

#include "second/second.h"

#include <opencv2/core.hpp>

#include <vector>

namespace cw::second {

// ---- Paint mask -------------------------------------------------------------

// The brightness and its ratio to the local road level, on the working copy.
struct PaintImage {
  cv::Mat gray;      // 8-bit brightness
  cv::Mat road;      // 32-bit float, the local road level (never below 1)
  cv::Mat ratio;     // 32-bit float, gray / road
  cv::Mat paint;     // 8-bit 0/255: bright against the road and unsaturated
  double threshold;  // the ratio above which a pixel is paint
  // 8-bit 0/255: the pixel shows the photograph (a ground view also holds
  // ground the photograph does not show); empty: every pixel does.
  cv::Mat shown;
};

// `bgr` is 8-bit BGR. `block` is the side of the squares over which the road
// level is estimated (about a tenth of the shorter side suits a photograph).
PaintImage MakePaintImage(const cv::Mat& bgr, int block);

// Otsu's threshold of a histogram: the bin that splits it best in two.
int OtsuBin(const std::vector<double>& hist);

// The local road level: a low percentile over squares of `block` pixels,
// taken down to the darkest of each square's neighbours, smoothed up to full
// size. 32-bit float, the size of `gray`.
cv::Mat RoadLevel(const cv::Mat& gray, int block);

// ---- Ground view ---------------------------------------------------------------

// Where the lines along the road meet in a picture taken on the street: the
// point most straight segments below it point at (weighed by their length).
// False when no such point lies in the region a standing or driving camera
// puts it in (seen from above, the lines hardly meet). `strength` is the
// share of the segments' length that points at it.
// `roll_deg`, when given, is set to the picture's roll (as PictureRoll).
bool RoadVanishing(const cv::Mat& gray, cv::Point2d* vanishing, double* strength,
                   double* roll_deg = nullptr);

// How far the picture is turned about the camera's axis, in degrees (0 when
// it cannot be told; positive when the world's upright lines lean with their
// tops to the left): from the lines that stand upright in the world above
// the horizon (buildings' edges, poles), whose meeting point lies straight
// below or above the picture's centre in a picture held level. Segments
// that point at `vanishing`, the road's vanishing point, run along the road
// and are left out. A roll left uncorrected makes the ground view's
// stripes lean and their widths change across the row.
double PictureRoll(const cv::Mat& gray, cv::Point2d vanishing);

// The ground below the vanishing point resampled so that lines through it
// stand upright and parallel and depth runs evenly down the view (up to an
// unknown scale of depth against width), about `max_pixels` in size.
struct Ground {
  cv::Matx33d to_image;  // view pixels -> picture pixels
  cv::Size size;
  cv::Mat bgr;    // the view; outside the picture, the ground's usual colour
  cv::Mat valid;  // 8-bit 0/255: the view's pixel lies inside the picture
};
// `roll_deg` turns the view about the vanishing point by the picture's roll.
bool GroundView(const cv::Mat& bgr, cv::Point2d vanishing, double roll_deg, double max_pixels,
                Ground* ground);

// The paint of a ground view: bright against the road beside it along the
// row (an opening wider than a few stripes), unsaturated, inside the picture.
PaintImage GroundPaint(const Ground& ground);

struct Row;
// Rows of upright stripes in a ground view's paint, the best first (at most
// three): along straight scan lines at a few slants (the crossing's ends
// slant in the view when the road is seen askew), the longest chain of
// paint runs of like width at like steps.
std::vector<Row> GroundRows(const PaintImage& view);
// A row found on the ground view some other way (its bars upright), checked
// and walked outwards as those rows are: false when fewer than three of its
// bars share the crossing's ends.
bool RefineInView(const PaintImage& view, const Row& row, Row* out);

// ---- Bars ---------------------------------------------------------------------

struct Bar {
  cv::Point2d centre;
  cv::Point2d axis;  // unit vector along the long side, pointing down (axis.y >= 0)
  double length = 0.0;
  double width = 0.0;
  double area = 0.0;      // pixels
  int id = -1;            // the piece of paint it describes (one piece may give a few bars)
  bool at_frame = false;  // the piece touches the picture's edge (its shape is not all seen)
  // Its two ends along the axis.
  cv::Point2d top() const { return centre - axis * (length / 2.0); }
  cv::Point2d bottom() const { return centre + axis * (length / 2.0); }
};

// The bar-shaped pieces of a 0/255 mask: elongated, well filled, not tiny,
// described by their second moments. A piece whose outline is a
// quadrilateral (a stripe seen at a low angle is a short, sheared
// parallelogram whose long sides need not be its longest extent) also gives
// the two readings of it as a stripe: either pair of opposite sides as the
// stripe's long sides. The row keeps at most one bar of each piece.
std::vector<Bar> FindBars(const cv::Mat& paint, double min_area);

// ---- Row --------------------------------------------------------------------

struct Row {
  std::vector<Bar> bars;          // left to right along the row
  cv::Point3d vanishing;          // homogeneous: where the bars' axes meet (z = 0: parallel)
  std::vector<cv::Point2d> quad;  // tl, tr, br, bl around the bars, in the mask's pixels
  double score = 0.0;             // its bars' weight (larger, longer bars weigh more)
  bool cut_both_sides = false;    // no row: its bars run out of the picture on both sides
  bool ground = false;            // found on a ground view (quad and centres brought back)
};

// The best row among the bars, or no row (fewer than three bars agree).
bool GroupRow(const std::vector<Bar>& bars, cv::Size image, const SecondOptions& options, Row* row);

// Where the lines through the bars' axes meet best (least squares in
// homogeneous form); z near 0 when they are parallel.
cv::Point3d VanishingPoint(const std::vector<Bar>& bars);

// ---- Rectify ------------------------------------------------------------------

struct Plane {
  cv::Mat h;         // 3x3 double: rectified plane -> photograph
  cv::Size size;     // rectified size
  cv::Mat gray;      // rectified 8-bit brightness
  cv::Mat valid;     // 8-bit 0/255: the rectified pixel lies inside the photograph
  cv::Mat occluded;  // 8-bit 0/255: strongly coloured (a car, a person)
  cv::Mat road;      // 32-bit float: the working copy's road level, rectified
  cv::Mat mask;      // 8-bit 0/255: the working copy's paint mask, rectified
};

// The homography mapping the rectangle [0,w]x[0,h] onto `quad` (tl, tr, br, bl).
cv::Mat QuadHomography(const std::vector<cv::Point2d>& quad, cv::Size rect);

// Rectifies the part of `bgr` that the homography h (plane -> photograph)
// covers into a plane of `size`; the working copy's road level and paint
// mask come along, `scale` being the working copy's size over the photograph's.
Plane Rectify(const cv::Mat& bgr, const cv::Mat& h, cv::Size size, const PaintImage& work,
              double scale);

// ---- Profile ------------------------------------------------------------------

struct WaveFit {
  double period = 0.0;
  double phase = 0.0;  // x of a stripe's centre
  double duty = 0.5;   // stripe width / period
  double score = 0.0;  // correlation with the profile, 0 to 1
};

// The profile to fit: how far each column's brightness lies above the
// asphalt beside it, 0 to 1, the asphalt being the darkest column within
// about a period either side (a window that always holds a gap), so that a
// road level misjudged (a small, far row whose gaps read darker than the
// road level around them) or a shadow over part of the row does not lift
// or sink the profile there. The difference is read against the brightest
// column in the same window, or against the row's usual difference
// (between columns lo and hi) where that is larger: a worn or faded stripe
// weighs less, and where no stripe lies near, noise is not made a stripe.
// Columns not `seen` read 0.
std::vector<double> LocalLevel(const std::vector<double>& brightness, const std::vector<bool>& seen,
                               double period, int lo, int hi);

// The square wave that best fits `profile` between columns lo and hi, its
// period within [min_period, max_period].
WaveFit FitWave(const std::vector<double>& profile, int lo, int hi, double min_period,
                double max_period);

// ---- Wear ---------------------------------------------------------------------

// The painted share of each stripe's rectangle and of them all (weighted by
// the plane's area), read on brightness relative to the asphalt beside each
// stripe when `relative` is set, otherwise on one threshold for the plane.
// Pixels outside the photograph or covered are left out.
// `period` is the stripes' period in the plane's pixels; a pixel is paint
// above `level` of the way from the asphalt beside it to the paint's level.
double PaintedShare(const Plane& plane, double period, std::vector<Stripe>* stripes, bool relative,
                    double* contrast, double level = 0.5);

// The painted share of each stripe and of them all, for the wear: read as
// PaintedShare reads it on brightness, but each stripe at least as wide as
// the gaps (a worn stripe's paint reads narrower than it was painted),
// against the asphalt of the gaps beside each band of a few rows (so that
// a shadow's edge across the row moves the level with it), and leaving out
// bands whose gaps are far brighter or darker than the row's asphalt (a
// grey or white car, a car's underside); a band of paint of one shade
// throughout (faded, dirty, in a leaf's shadow) is read against its own
// level. Sets each stripe's paint_share.
double RemainingPaint(const Plane& plane, double period, std::vector<Stripe>* stripes,
                      double level);

// ---- Ends ---------------------------------------------------------------------

// The rows of a plane the stripes' paint covers (stripes centred at
// `centres`, `half` wide either side, at `period`): from the rows `*top` to
// `*bottom` given, give or take a sixth of their length, to where each
// stripe holds clearly more paint than the gaps beside it (half the margin
// of the middle rows); a pixel is paint above `threshold` times the road
// level. White lines along the stripes' ends join the stripes into one
// piece of paint, so a row found from that piece reaches over them; the
// gaps there are as white as the stripes. An end moves only when the new
// one lies clearly away.
void PaintedRows(const Plane& plane, double threshold, const std::vector<double>& centres,
                 double period, double half, double* top, double* bottom);

// ---- Choosing among readings ----------------------------------------------------

// How much a reading of one candidate row is worth against another's: a
// reading at all counts most, then how well a square wave fits its
// profile, weighed down in proportion where its contrast (paint over road
// brightness) is under 0.5: a faint row of cracks or speckle that happens
// to fit a wave must not win over the crossing's clear stripes.
double ReadingQuality(const SecondReading& reading);

// The shape of a reading's stripes in the photograph: the median, over its
// stripes, of one's length over half its step to the one before (its width,
// stripes being painted as wide as the gaps); 0 with fewer than two.
double StripeShape(const SecondReading& reading);

// ---- From a row given ----------------------------------------------------------

// The steps after the row, for a row found some other way (the check tool
// reads scenes through their true row, to tell the row's faults from the
// later steps'): `quad` in the photograph's pixels (tl, tr, br, bl; x across
// the stripes, the far ends on top) and the centres of at least two of its
// stripes.
SecondReading ReadGivenRow(const cv::Mat& bgr, const std::vector<cv::Point2d>& quad,
                           const std::vector<cv::Point2d>& centres, const SecondOptions& options);

}  // namespace cw::second
