// Doubt marks: which of a run's lines not to believe, and why. Each doubt is
// read from one photograph's measurement trace alone (what localisation,
// conditioning and the stripe measurement computed on the way), names its
// cause in words a user understands with the figure that shows it, in
// English and Japanese, and, where the photographer controls the cause (a
// tilted camera, a crossing cut by the frame, too small or seen too
// obliquely), says how to take the photograph again.
//
// The limits were chosen on generated scenes with known truth and checked
// on scenes drawn apart from them (crosswalk-doubt-study); a limit is the
// edge beyond which a line is wrong more often than not, not a rule of the
// measurement. Nothing here changes the report.
#pragma once

#include "pipeline/pipeline.h"
#include "types.h"

#include <string>
#include <vector>

namespace cw::doubt {

// The causes, in the order their doubts are listed.
enum class DoubtCode {
  kNotMeasured,     // the ERROR line
  kTilted,          // the row of stripes is tilted
  kCutLeft,         // the crossing runs out of the picture on the left
  kCutRight,        // ... on the right
  kSmall,           // the crossing fills little of the picture's height
  kOblique,         // far stripes much narrower than near ones
  kWeakMatch,       // the template matched weakly
  kCountOverRuns,   // more stripes counted than long runs on the scan line
  kCountUnderRuns,  // fewer stripes counted than long runs
  kBorderline,      // the crossing's length lies near where the count changes
  kClamped,         // more white than the ideal: the rate was clamped to 0 %
  kUnevenWidths,    // the long runs' widths differ many times over
  kThinBand,        // the band is a thin sliver of the cut-out
  kFaintPaint,      // the paint stands out little from the road
  kBridgedPaint,    // much of the band's white is the closing bridging worn paint
  kWhiteRow,        // a line within the band is white from end to end
};

// The stable name of a code, for files and filters: "tilted", "cut_left".
const char* CodeName(DoubtCode code);

struct Doubt {
  DoubtCode code = DoubtCode::kNotMeasured;
  double figure = 0.0;    // the number the reason quotes
  std::string reason_en;  // "the row of stripes is tilted 12°"
  std::string reason_ja;
  std::string hint_en;  // how to take the photograph again; empty when the
  std::string hint_ja;  //   photographer cannot change the cause
};

// The figures the doubts are read from, all from the trace. Figures that a
// stage which did not run would give keep their defaults (and `has_*` says
// which stages ran).
struct DoubtFeatures {
  bool measured = false;   // the line has a count and a rate
  bool located = false;    // a cut-out was made
  bool has_line = false;   // the closed image had white pixels
  bool has_count = false;  // the ends and the count were found
  bool has_band = false;   // the band and the wear rate were computed
  double score = 0.0;      // the chosen template's best score
  double tilt_deg = 0.0;   // the scan line's angle in the photograph's own pixels
  // From each edge of the photograph to the crossing's end there, as a share
  // of the photograph's width; and the share of the band's rows that are
  // white in the photograph's first (last) columns, 0 unless the cut-out
  // reaches that edge.
  double left_margin = 1.0;
  double right_margin = 1.0;
  double left_edge_white = 0.0;
  double right_edge_white = 0.0;
  double height_share = 0.0;  // the band's height in the photograph / its height
  double band_share = 0.0;    // the band's height / the cut-out's height
  double width_spread = 1.0;  // longest long run / shortest long run
  double narrowing = 0.0;     // 1 − white span on the band's upper quarter / on its lower quarter
  double white_row = 0.0;     // the whitest line within the band, share white between the ends
  int long_runs = 0;          // runs longer than the end threshold
  int count_excess = 0;       // count − 1 − long runs
  double run_ratio = 1.0;     // long runs / (count − 1)
  // The crossing's length in stripe-and-gap pairs (the distance between its
  // ends over twice the stripe width), whose rounding up gives the count less
  // one; and how near that length lies to where the count changes: 0 halfway
  // between two counts, 1 on the change.
  double pairs = 0.0;
  double borderline = 0.0;
  double fill = 0.0;     // white counted / ideal white area
  bool clamped = false;  // the rate is the clamped 0
  // How regular the long runs between the crossing's ends are: the widest
  // gap between two neighbouring long runs over the gaps' median, and the
  // shortest long run over the long runs' median (a stripe worn through
  // reads as a short run or a wide gap).
  double gap_spread = 1.0;
  double short_run = 1.0;
  // The share of the closed image's white, in the band between the ends,
  // that the plain binary image also holds (worn paint the closing bridged).
  double paint_share = 1.0;
  // The cut-out's grey levels: the Otsu classes' means apart, over 255
  // (faded paint on light asphalt).
  double contrast = 1.0;
};

DoubtFeatures FeaturesOf(const PhotoTrace& trace, const MeasurementResult& result);

// Where each doubt begins. A figure beyond its limit raises the doubt.
struct DoubtLimits {
  double tilt_deg = 10.0;       // |tilt| above
  double edge_margin = 0.005;   // a crossing's end nearer the edge than this share of the width
  double edge_white = 0.5;      // or white on more of the band's rows at the edge
  double small_share = 0.08;    // the band's share of the photograph's height below
  double narrowing = 0.12;      // above
  double weak_score = 0.12;     // the template's score below
  double over_runs = 0.78;      // long runs / (count − 1) below
  double under_runs = 1.33;     // above
  double borderline = 0.99;     // above
  bool clamped = true;          // every clamped 0 is doubted
  double width_spread = 5.0;    // above
  double thin_band = 0.2;       // the band's share of the cut-out below
  double faint_paint = 0.29;    // the contrast below
  double bridged_paint = 0.54;  // the paint share below
  // Above 1: never. A row white from end to end marked as many right lines
  // as wrong ones on the generated scenes; the figure stays for a closer look.
  double white_row = 1.01;
};

// The causes the figures raise, in code order, without their words.
std::vector<DoubtCode> CodesFrom(const DoubtFeatures& features, const DoubtLimits& limits);

// The doubts raised by the figures, in code order, with their words.
std::vector<Doubt> DoubtsFrom(const DoubtFeatures& features, const MeasurementResult& result,
                              const DoubtLimits& limits = DoubtLimits{});

// FeaturesOf then DoubtsFrom: the doubts of one measured photograph. The
// trace is the one MeasurePhoto filled for `result`.
std::vector<Doubt> DoubtsOf(const PhotoTrace& trace, const MeasurementResult& result,
                            const DoubtLimits& limits = DoubtLimits{});

}  // namespace cw::doubt
