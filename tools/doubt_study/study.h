// The doubt study: generated photographs with known truth, drawn by cause
// (tilt, a crossing cut by the frame, small or large in the picture, seen
// obliquely, faded paint, hard shadows, many narrow stripes, edge lines, a
// stop line, and plain scenes), measured in-process as the batch measures
// them, then
//   - the doubt figures: of the wrong lines the share marked, of the right
//     lines the share marked, by cause;
//   - the photo-taking table: exact counts and wear error by tilt, framing,
//     crossing size and perspective;
//   - starting values by photo size, from a small search over the tuning
//     values that matter most;
//   - with fitting, the limits of the doubts chosen on one set of scenes.
// A line is wrong when it is the ERROR line, its count differs from the
// count an intact crossing gives, or its rate is more than 10 points from
// the true wear. Every figure is a pure function of the seeds.
#pragma once

#include "app/crosswalk.h"
#include "doubt/doubt.h"
#include "scene_gen/scene.h"
#include "scene_gen/street.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cw::study {

// The causes the scenes are drawn by.
enum class Cause {
  kPlain,
  kTilt,
  kCut,
  kSmall,
  kLarge,
  kOblique,
  kFaded,
  kShadow,
  kNarrow,
  kEdgeLines,
  kStopLine,
  // Street views (scene_gen/street.h), drawn by a plan with `street`.
  kEye,
  kDriver,
};
inline constexpr Cause kAllCauses[] = {Cause::kPlain,     Cause::kTilt,    Cause::kCut,
                                       Cause::kSmall,     Cause::kLarge,   Cause::kOblique,
                                       Cause::kFaded,     Cause::kShadow,  Cause::kNarrow,
                                       Cause::kEdgeLines, Cause::kStopLine};
const char* CauseName(Cause cause);

struct Plan {
  cv::Size size{800, 600};
  int per_cause = 20;
  std::uint64_t seed = 1;
  int threads = 4;
  // The causes drawn; empty: all. Each cause's scenes depend only on the
  // seed and the cause, so a part of a plan draws the same scenes as the
  // whole.
  std::vector<Cause> causes;
  // Sweep each cause's factor over its whole range, mild values included
  // (for the photo-taking table), rather than over its harmful range only.
  bool sweep = false;
  // Street views instead: `per_cause` eye-level and as many driver's-eye
  // scenes, with templates cut from two other street views of the seed.
  bool street = false;
};

struct Row {
  Cause cause = Cause::kPlain;
  scene::SceneTruth truth;
  MeasurementResult result;
  doubt::DoubtFeatures features;
  bool wrong = false;
  bool count_exact = false;
  double wear_error = 0.0;      // |measured − true|, points (measured lines only)
  double second_seconds = 0.0;  // the second reading's time on this scene
};

// The scenes the limits are fitted on (seed 1), the ones their rounding was
// checked on (seed 2), and the ones drawn apart from both on which the
// figures are reported (seed 3).
inline Plan FitPlan() { return Plan{{800, 600}, 20, 1, 4, {}, false}; }
inline Plan CheckPlan() { return Plan{{800, 600}, 20, 2, 4, {}, false}; }
inline Plan HeldOutPlan() { return Plan{{800, 600}, 20, 3, 4, {}, false}; }
// Street views at the smallest size surveyors' phones give, fitted on the
// first seed, reported on the third.
inline Plan StreetFitPlan() { return Plan{{1280, 960}, 20, 1, 4, {}, false, true}; }
inline Plan StreetHeldOutPlan() { return Plan{{1280, 960}, 20, 3, 4, {}, false, true}; }
// The photo-taking table's scenes: tilt, framing, size and perspective
// swept one at a time.
inline Plan AdvicePlan() {
  return Plan{{800, 600}, 60, 4, 4, {Cause::kTilt, Cause::kCut, Cause::kSmall, Cause::kOblique},
              true};
}

// The scenes of a plan, measured with the shipped tuning values
// (num_morpho_iter by photo size).
std::vector<Row> RunPlan(const Plan& plan);
// The street views of a plan with `street` (RunPlan calls it).
std::vector<Row> RunStreetPlan(const Plan& plan);

// Every row's truth, result and figures, as CSV, for a closer look.
std::string RowsCsv(const std::vector<Row>& rows);

// The doubt figures of `rows` with `limits`, as a text table.
std::string DoubtTable(const std::vector<Row>& rows, const doubt::DoubtLimits& limits);

// Exact counts and wear error by tilt, framing, crossing size and
// perspective, as a text table; each factor over the scenes drawn for it.
std::string AdviceTable(const std::vector<Row>& rows);

// Limits chosen on `rows`: each doubt's limit in turn, greedily, the one
// that marks the most wrong lines for the right lines it marks, while no
// more than `right_budget` of the right lines are marked.
doubt::DoubtLimits FitLimits(const std::vector<Row>& rows, double right_budget);
std::string LimitsText(const doubt::DoubtLimits& limits);

// The cross-check's wear limit chosen on `rows` (the one that best tells
// wrong lines from right ones), and which other causes mark a line on their
// own: those raised on no right line and on a wrong line the cross-check
// leaves unmarked. The other limits are kept from `limits`.
doubt::DoubtLimits FitMarks(const std::vector<Row>& rows, doubt::DoubtLimits limits);
std::string MarksText(const doubt::DoubtLimits& limits);

// How the second reading fares against the truth: how many lines it reads,
// its exact counts and wear error; and why it read nothing where it did not.
std::string SecondReadingFigures(const std::vector<Row>& rows);

// Starting values by photo size: for each size, `count` plain scenes, and
// the tuning values of a small search that give the most exact counts (the
// smaller wear error on a tie), as a text table.
std::string StartingValues(int count, std::uint64_t seed, int threads);

// A measured line's count and rate, as "7 stripes, 12.35 %".
std::string ResultText(const MeasurementResult& result);

// The num_morpho_iter the scene generator writes for a photo size.
int MorphForSize(cv::Size size);

}  // namespace cw::study
