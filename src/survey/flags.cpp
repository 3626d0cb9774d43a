#include "survey/flags.h"

#include "numeric/numeric.h"

#include <string>

namespace cw::survey {

namespace {

// What is said of a flag: its short name, its Japanese label, and its help
// in English and Japanese, each help the text around the flag's threshold
// (shown with `digits` digits after the point).
struct FlagTexts {
  Flag flag;
  const char* name;
  const char* label_ja;
  double threshold;
  int digits;
  const char* help_before;
  const char* help_after;
  const char* help_ja_before;
  const char* help_ja_after;
};

const FlagTexts kFlagTexts[] = {
    {Flag::kThinStripes, "thin-stripes", "細い縞", kThinStripesBelow * 100.0, 1,
     "the stripe width is below ", " % of the cut-out's width", "縞の幅が切り出しの幅の ",
     " % 未満です"},
    {Flag::kOddCount, "odd-count", "本数が多すぎる", kOddCountAboveRuns, 0,
     "the count exceeds the long white runs along the scan line by ", " or more",
     "本数が走査線上の長い白い連なりの数より ", " 以上多いです"},
    {Flag::kThinBand, "thin-band", "薄い帯", kThinBandBelow * 100.0, 0,
     "the band of stripes is thinner than ", " % of the cut-out's height",
     "縞の帯の高さが切り出しの高さの ", " % 未満です"},
    {Flag::kNarrowCrossing, "narrow-crossing", "狭い横断歩道", kNarrowCrossingBelow * 100.0, 0,
     "the crossing spans less than ", " % of the cut-out's width", "横断歩道の幅が切り出しの幅の ",
     " % 未満です"},
};

const FlagTexts kUnknownFlag = {Flag::kThinStripes, "?", "?", 0.0, 0, "", "", "", ""};

const FlagTexts& TextsOf(Flag flag) {
  for (const FlagTexts& t : kFlagTexts) {
    if (t.flag == flag) return t;
  }
  return kUnknownFlag;
}

// A help text with the flag's threshold in it; an unknown flag has none.
std::string HelpText(const FlagTexts& t, const char* before, const char* after) {
  if (&t == &kUnknownFlag) return "";
  return before + FixedText(t.threshold, t.digits) + after;
}

}  // namespace

const char* FlagName(Flag flag) { return TextsOf(flag).name; }

std::string FlagHelp(Flag flag) {
  const FlagTexts& t = TextsOf(flag);
  return HelpText(t, t.help_before, t.help_after);
}

const char* FlagLabelJa(Flag flag) { return TextsOf(flag).label_ja; }

std::string FlagHelpJa(Flag flag) {
  const FlagTexts& t = TextsOf(flag);
  return HelpText(t, t.help_ja_before, t.help_ja_after);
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
