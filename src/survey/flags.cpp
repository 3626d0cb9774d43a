#include "survey/flags.h"

#include "numeric/numeric.h"

#include <string>

namespace cw::survey {

const char* FlagName(Flag flag) {
  switch (flag) {
    case Flag::kThinStripes:
      return "thin-stripes";
    case Flag::kOddCount:
      return "odd-count";
    case Flag::kThinBand:
      return "thin-band";
    case Flag::kNarrowCrossing:
      return "narrow-crossing";
  }
  return "?";
}

std::string FlagHelp(Flag flag) {
  switch (flag) {
    case Flag::kThinStripes:
      return "the stripe width is below " + FixedText(kThinStripesBelow * 100.0, 1) +
             " % of the cut-out's width";
    case Flag::kOddCount:
      return "the count exceeds the long white runs along the scan line by " +
             std::to_string(kOddCountAboveRuns) + " or more";
    case Flag::kThinBand:
      return "the band of stripes is thinner than " + FixedText(kThinBandBelow * 100.0, 0) +
             " % of the cut-out's height";
    case Flag::kNarrowCrossing:
      return "the crossing spans less than " + FixedText(kNarrowCrossingBelow * 100.0, 0) +
             " % of the cut-out's width";
  }
  return "";
}

const char* FlagLabelJa(Flag flag) {
  switch (flag) {
    case Flag::kThinStripes:
      return "細い縞";
    case Flag::kOddCount:
      return "本数が多すぎる";
    case Flag::kThinBand:
      return "薄い帯";
    case Flag::kNarrowCrossing:
      return "狭い横断歩道";
  }
  return "?";
}

std::string FlagHelpJa(Flag flag) {
  switch (flag) {
    case Flag::kThinStripes:
      return "縞の幅が切り出しの幅の " + FixedText(kThinStripesBelow * 100.0, 1) + " % 未満です";
    case Flag::kOddCount:
      return "本数が走査線上の長い白い連なりの数より " + std::to_string(kOddCountAboveRuns) +
             " 以上多いです";
    case Flag::kThinBand:
      return "縞の帯の高さが切り出しの高さの " + FixedText(kThinBandBelow * 100.0, 0) +
             " % 未満です";
    case Flag::kNarrowCrossing:
      return "横断歩道の幅が切り出しの幅の " + FixedText(kNarrowCrossingBelow * 100.0, 0) +
             " % 未満です";
  }
  return "";
}

bool FlagFromName(const std::string& name, Flag* flag) {
  for (const Flag f : kAllFlags) {
    if (name == FlagName(f)) {
      *flag = f;
      return true;
    }
  }
  return false;
}

std::vector<Flag> FlagsFor(const FlagFigures& f) {
  std::vector<Flag> flags;
  if (!f.measured) return flags;
  if (f.cutout_width > 0 && f.white_width < kThinStripesBelow * f.cutout_width) {
    flags.push_back(Flag::kThinStripes);
  }
  if (f.cw_num - f.long_runs >= kOddCountAboveRuns) flags.push_back(Flag::kOddCount);
  if (f.cutout_height > 0 && f.band_height < kThinBandBelow * f.cutout_height) {
    flags.push_back(Flag::kThinBand);
  }
  if (f.cutout_width > 0 && f.crossing_width < kNarrowCrossingBelow * f.cutout_width) {
    flags.push_back(Flag::kNarrowCrossing);
  }
  return flags;
}

}  // namespace cw::survey
