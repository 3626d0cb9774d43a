// The second reading: an independent measurement of one photograph that
// checks the report's figures. It uses no template, no cut-out and none of
// the report's tuning values: it finds the white bars of a crossing against
// the road beside them, groups them into one row of parallel stripes on the
// ground seen in perspective, rectifies the row to a top-down rectangle, and
// reads the count and the wear rate there. It is a pure function of the
// decoded photograph and never changes the report.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace cw::second {

// Why there is no second reading.
enum class NoReading {
  kNone = 0,      // there is a reading
  kNoRow,         // no row of stripes was found
  kFewBars,       // fewer than three bars in the best row
  kCutBothSides,  // the row leaves the frame on both sides
  kLowContrast,   // the paint stands out too little from the road
};

// The stable name of a reason, for files: "no_row", "few_bars", ...; "" for kNone.
const char* ReasonName(NoReading reason);
// The reason in words, in English and in Japanese.
const char* ReasonEn(NoReading reason);
const char* ReasonJa(NoReading reason);

// One stripe as found, in the rectified plane (x across the row, y along
// the stripes; units of the rectified image's pixels).
struct Stripe {
  cv::Rect2d rect;
  bool cut_by_frame = false;  // part of it lies outside the photograph
  bool hidden = false;        // part of it is covered (a car, a person)
  double paint_share = 0.0;   // painted share of its rectangle, 0 to 1
};

// A further piece of the row: stripes that continue it beyond one of its
// ends where they leave the plane it was read in (the slope of a raised
// crossing, a crowned road), read through a quadrilateral of their own.
struct RowPiece {
  std::vector<cv::Point2d> quad;  // as SecondReading::quad
  cv::Size rectified_size;        // its rectified plane's size
  std::vector<Stripe> stripes;    // those beyond the row's end only
};

struct SecondReading {
  NoReading reason = NoReading::kNoRow;
  // The row's quadrilateral in the photograph's pixels: the corners of the
  // rectified rectangle (top-left, top-right, bottom-right, bottom-left).
  std::vector<cv::Point2d> quad;
  cv::Size rectified_size;      // the rectified plane's size
  std::vector<Stripe> stripes;  // left to right in the rectified plane
  int count = 0;                // as the report counts: stripes + 1
  double wear_rate = 0.0;       // percent, 0 to 100
  // The figures it decided from.
  double contrast = 0.0;    // paint over road brightness, 0 to 1
  double period_fit = 0.0;  // how well a square wave fits the profile, 0 to 1
  int cut_stripes = 0;      // stripes cut by the frame
  int hidden_stripes = 0;   // stripes partly hidden
  // Pieces that continue the row (their stripes are in the count, the wear
  // and the two figures above).
  std::vector<RowPiece> pieces;

  bool ok() const { return reason == NoReading::kNone; }
};

// Steps that can be switched off, to show what each one is for; all are on
// by default and the survey tool never switches them off.
struct SecondOptions {
  // Bars belong to one row when their axes meet near one vanishing point and
  // their widths change steadily along the row; off, the row is only bars
  // parallel in the picture.
  bool perspective_grouping = true;
  // Bars whose ends overshoot the row's two end lines (a kerb, a lane line)
  // are left out of the row and end it; off, they are counted as stripes.
  bool kerb_rejection = true;
  // The wear is read on brightness relative to the asphalt beside each
  // stripe, at the photograph's full resolution; off, on the paint mask of
  // the working copy.
  bool relative_wear = true;
  // A picture taken on the street is also searched on the ground seen as
  // from above (resampled so that the lines along the road stand upright
  // and parallel); off, only on the picture itself.
  bool ground_view = true;
};

// The homography from a rectified plane of `plane` pixels to the photograph,
// its corners going to `quad` (tl, tr, br, bl; four points).
cv::Matx33d PlaneToPhoto(const std::vector<cv::Point2d>& quad, cv::Size plane);

// Reads one photograph: 8-bit BGR, as decoded for the report.
SecondReading ReadSecond(const cv::Mat& bgr);
SecondReading ReadSecond(const cv::Mat& bgr, const SecondOptions& options);

// The memory ReadSecond needs beyond the photograph, in bytes, at most: the
// working copy and the rectified planes are bounded, so the figure stops
// growing with the photograph beyond about 0.75 MP. (A grey photograph also
// needs a colour copy of itself, 3 bytes a pixel.)
double SecondReadingBytes(cv::Size photo);

}  // namespace cw::second
