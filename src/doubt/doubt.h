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
//
// The first doubt is the cross-check: the second reading (second/second.h),
// made without templates from the same photograph, disagrees with the
// report's count or wear, or there is no second reading. The other causes
// raised are shown as explanations of a doubtful line; only some of them
// mark a line on their own (DoubtLimits::marking), those that on the
// generated scenes marked wrong lines without marking right ones.
#pragma once

#include "pipeline/pipeline.h"
#include "second/second.h"
#include "types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cw::doubt {

// The causes, in the order their doubts are listed.
enum class DoubtCode {
  kCountsDiffer,    // the second reading counts otherwise than the report
  kWearsDiffer,     // the second reading's wear lies far from the report's
  kNoSecond,        // there is no second reading to check the report against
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
  kThinStripes,     // the stripes are thin for the cut-out: an implausibly high count
  kNarrowCrossing,  // the crossing spans a small part of the cut-out
};
inline constexpr int kDoubtCodes = static_cast<int>(DoubtCode::kNarrowCrossing) + 1;

// The stable name of a code, for files and filters: "tilted", "cut_left".
const char* CodeName(DoubtCode code);

struct Doubt {
  DoubtCode code = DoubtCode::kNotMeasured;
  double figure = 0.0;    // the number the reason quotes
  std::string reason_en;  // "the row of stripes is tilted 12°"
  std::string reason_ja;
  std::string hint_en;  // how to take the photograph again; empty when the
  std::string hint_ja;  //   photographer cannot change the cause
  // Whether the cause marks the line on its own; otherwise it only explains
  // a line that something else marks.
  bool marks = true;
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
  // The stripe width and the crossing's length (between its ends) over the
  // cut-out's width.
  double stripe_share = 1.0;
  double crossing_share = 1.0;
  // The cross-check: whether a second reading was made at all (the
  // photograph decoded), its reason when it found nothing, its figures, and
  // the report's count and wear (the clamped 0 as 0) they are held against.
  bool second_made = false;
  second::NoReading second_reason = second::NoReading::kNoRow;
  int second_count = 0;
  double second_wear = 0.0;
  int report_count = 0;
  double report_wear = 0.0;
};

// The figures of one photograph's trace; with `second`, the second reading
// of the same photograph for the cross-check (without it the cross-check
// raises nothing).
DoubtFeatures FeaturesOf(const PhotoTrace& trace, const MeasurementResult& result,
                         const second::SecondReading* second = nullptr);

// The cross-check's figures alone, into `f`.
void AddSecondReading(const second::SecondReading& second, const MeasurementResult& result,
                      DoubtFeatures* f);

// A code's bit in DoubtLimits::marking.
constexpr std::uint32_t Bit(DoubtCode code) { return std::uint32_t{1} << static_cast<int>(code); }

// Where each doubt begins. A figure beyond its limit raises the doubt.
struct DoubtLimits {
  // The cross-check: counts that differ by this much or more; wear rates
  // further apart than this, in points; no second reading.
  int count_diff = 1;
  double wear_diff = 10.0;
  bool no_second = true;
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
  // The former checking flags: stripe width under this share of the
  // cut-out's width; the crossing's length under this share.
  double thin_stripes = 0.025;
  double narrow_crossing = 0.5;
  // The causes that mark a line on their own (their Bit); the others raised
  // explain a marked line. Chosen on the generated scenes with the limits.
  std::uint32_t marking = Bit(DoubtCode::kCountsDiffer) | Bit(DoubtCode::kWearsDiffer) |
                          Bit(DoubtCode::kNoSecond) | Bit(DoubtCode::kNotMeasured) |
                          Bit(DoubtCode::kCutLeft) | Bit(DoubtCode::kCountUnderRuns) |
                          Bit(DoubtCode::kFaintPaint);
};

// The causes the figures raise, in code order, without their words.
std::vector<DoubtCode> CodesFrom(const DoubtFeatures& features, const DoubtLimits& limits);

// Whether a raised cause marks the line on its own.
inline bool Marks(DoubtCode code, const DoubtLimits& limits) {
  return (limits.marking & Bit(code)) != 0;
}

// Whether any raised cause marks the line: the line is doubtful.
bool Doubtful(const DoubtFeatures& features, const DoubtLimits& limits);

// The doubts raised by the figures, in code order, with their words; each
// says whether it marks the line (Doubt::marks).
std::vector<Doubt> DoubtsFrom(const DoubtFeatures& features, const MeasurementResult& result,
                              const DoubtLimits& limits = DoubtLimits{});

// FeaturesOf then DoubtsFrom: the doubts of one measured photograph. The
// trace is the one MeasurePhoto filled for `result`.
std::vector<Doubt> DoubtsOf(const PhotoTrace& trace, const MeasurementResult& result,
                            const second::SecondReading* second = nullptr,
                            const DoubtLimits& limits = DoubtLimits{});

}  // namespace cw::doubt
