// Flags: which measurements a user should check by eye. A flag never changes
// a measurement; it only points at one whose figures look unlike those of
// the measurements that came out close to the truth on generated surveys
// (tools/flag_study measures how many far-off ones each rule catches and how
// many close ones it marks). The rules read plain numbers only.
#pragma once

#include <string>
#include <vector>

namespace cw::survey {

// The figures of one measurement that the rules read.
struct FlagFigures {
  bool measured = false;        // the photograph has a count and a rate
  double template_score = 0.0;  // the chosen template's best matching score (no flag: on
                                // generated surveys a low score marked as many close
                                // measurements as far-off ones)
  double white_width = 0.0;     // the averaged stripe width, in pixels
  int cw_num = 0;               // the stripe count
  int long_runs = 0;            // runs along the scan line long enough to mark an end
  int white_count = 0;          // the white pixels counted in the trimming box
  double ideal_area = 0.0;      // what intact stripes would cover there
  bool clamped_zero = false;    // more white counted than intact stripes cover (no flag of
                                // its own: on generated surveys it marked more close
                                // measurements than far-off ones)
  int band_height = 0;          // white_y_max - white_y_min, in pixels
  int cutout_height = 0;        // the scaled cut-out's height, in pixels
  double crossing_width = 0.0;  // from the crossing's left end to its right end
  int cutout_width = 0;         // the scaled cut-out's width, in pixels
};

enum class Flag {
  kThinStripes,     // the stripes are thin for the cut-out: an implausibly high count
  kOddCount,        // the count far above the long runs along the line
  kThinBand,        // the band of stripes is very thin
  kNarrowCrossing,  // the crossing covers a small part of the cut-out
};

inline constexpr Flag kAllFlags[] = {Flag::kThinStripes, Flag::kOddCount, Flag::kThinBand,
                                     Flag::kNarrowCrossing};

// The thresholds, chosen on generated surveys (see the README's section on
// checking measurements).
inline constexpr double kThinStripesBelow = 0.025;    // stripe width / cut-out width
inline constexpr int kOddCountAboveRuns = 5;          // count - long runs
inline constexpr double kThinBandBelow = 0.50;        // band height / cut-out height
inline constexpr double kNarrowCrossingBelow = 0.50;  // crossing width / cut-out width

// The flag's short name, as the page, the spreadsheet and the map write it.
const char* FlagName(Flag flag);
// One line saying what the flag means and where its threshold lies.
std::string FlagHelp(Flag flag);
// The flag's name and its line in Japanese, for the page.
const char* FlagLabelJa(Flag flag);
std::string FlagHelpJa(Flag flag);
// The flag of a short name (FlagName); false when there is none.
bool FlagFromName(const std::string& name, Flag* flag);

// The flags a measurement raises, in the order of kAllFlags. A photograph
// without a count and a rate raises none (its ERROR line speaks for itself).
std::vector<Flag> FlagsFor(const FlagFigures& f);

}  // namespace cw::survey
