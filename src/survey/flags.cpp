#include "survey/flags.h"

#include "numeric/numeric.h"

#include <string>

namespace cw::survey {

namespace {

// What is said of a flag: its short name, its Japanese label, and its help
// in English and Japanese, with the threshold in the text.
struct FlagTexts {
  const char* name;
  const char* label_ja;
  std::string help;
  std::string help_ja;
};

FlagTexts TextsOf(Flag flag) {
  switch (flag) {
    case Flag::kThinStripes: {
      const std::string below = FixedText(kThinStripesBelow * 100.0, 1);
      return {"thin-stripes", "細い縞",
              "the stripe width is below " + below + " % of the cut-out's width",
              "縞の幅が切り出しの幅の " + below + " % 未満です"};
    }
    case Flag::kOddCount: {
      const std::string above = std::to_string(kOddCountAboveRuns);
      return {"odd-count", "本数が多すぎる",
              "the count exceeds the long white runs along the scan line by " + above + " or more",
              "本数が走査線上の長い白い連なりの数より " + above + " 以上多いです"};
    }
    case Flag::kThinBand: {
      const std::string below = FixedText(kThinBandBelow * 100.0, 0);
      return {"thin-band", "薄い帯",
              "the band of stripes is thinner than " + below + " % of the cut-out's height",
              "縞の帯の高さが切り出しの高さの " + below + " % 未満です"};
    }
    case Flag::kNarrowCrossing: {
      const std::string below = FixedText(kNarrowCrossingBelow * 100.0, 0);
      return {"narrow-crossing", "狭い横断歩道",
              "the crossing spans less than " + below + " % of the cut-out's width",
              "横断歩道の幅が切り出しの幅の " + below + " % 未満です"};
    }
  }
  return {"?", "?", "", ""};
}

}  // namespace

const char* FlagName(Flag flag) { return TextsOf(flag).name; }

std::string FlagHelp(Flag flag) { return TextsOf(flag).help; }

const char* FlagLabelJa(Flag flag) { return TextsOf(flag).label_ja; }

std::string FlagHelpJa(Flag flag) { return TextsOf(flag).help_ja; }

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
