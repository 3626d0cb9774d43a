#include "survey/flags.h"

#include <gtest/gtest.h>

#include <functional>

namespace cw::survey {
namespace {

// A measurement that raises no flag: every figure well inside its limits.
FlagFigures Good() {
  return {.measured = true,
          .template_score = 0.6,
          .white_width = 100.0,
          .cw_num = 8,
          .long_runs = 8,
          .band_height = 800,
          .cutout_height = 1200,
          .crossing_width = 1200.0,
          .cutout_width = 1600};
}

// Each rule on both sides of its threshold: the figure it reads set just
// past the threshold raises its flag alone, set at the threshold none.
TEST(Flags, EachRuleAtItsThreshold) {
  struct Rule {
    const char* what;
    void (*set)(FlagFigures*, double);
    double past;  // just past the threshold
    double at;    // at the threshold
    Flag flag;
  };
  const Rule rules[] = {
      {"stripe width", [](FlagFigures* f, double v) { f->white_width = v; },
       kThinStripesBelow * 1600 - 0.01, kThinStripesBelow * 1600, Flag::kThinStripes},
      {"long runs (count 8)", [](FlagFigures* f, double v) { f->long_runs = static_cast<int>(v); },
       8 - kOddCountAboveRuns, 8 - kOddCountAboveRuns + 1, Flag::kOddCount},
      {"band height", [](FlagFigures* f, double v) { f->band_height = static_cast<int>(v); },
       static_cast<int>(kThinBandBelow * 1200) - 1, static_cast<int>(kThinBandBelow * 1200 + 0.5),
       Flag::kThinBand},
      {"crossing width", [](FlagFigures* f, double v) { f->crossing_width = v; },
       kNarrowCrossingBelow * 1600 - 1, kNarrowCrossingBelow * 1600, Flag::kNarrowCrossing},
  };
  for (const Rule& r : rules) {
    FlagFigures past = Good();
    r.set(&past, r.past);
    EXPECT_EQ(FlagsFor(past), std::vector<Flag>{r.flag}) << r.what << " just past";
    FlagFigures at = Good();
    r.set(&at, r.at);
    EXPECT_EQ(FlagsFor(at), std::vector<Flag>{}) << r.what << " at the threshold";
  }
}

// The rules together, and what raises no flag.
TEST(Flags, TogetherAndNone) {
  struct Case {
    const char* what;
    std::function<void(FlagFigures*)> change;
    std::vector<Flag> expected;
  };
  const Case cases[] = {
      {"none", [](FlagFigures*) {}, {}},
      {"a low template score alone", [](FlagFigures* f) { f->template_score = 0.05; }, {}},
      {"count below the runs is usual", [](FlagFigures* f) { f->long_runs = f->cw_num + 3; }, {}},
      {"the clamped zero alone", [](FlagFigures* f) { f->clamped_zero = true; }, {}},
      {"no cut-out size: no ratio flags",
       [](FlagFigures* f) {
         f->cutout_width = 0;
         f->cutout_height = 0;
         f->band_height = 0;
         f->crossing_width = 0;
       },
       {}},
      {"several, in order",
       [](FlagFigures* f) {
         f->crossing_width = 1.0;
         f->template_score = 0.0;
         f->white_width = 1.0;
       },
       {Flag::kThinStripes, Flag::kNarrowCrossing}},
      {"an ERROR line raises none",
       [](FlagFigures* f) {
         f->measured = false;
         f->template_score = 0.0;
         f->clamped_zero = true;
       },
       {}},
  };
  for (const Case& c : cases) {
    FlagFigures f = Good();
    c.change(&f);
    EXPECT_EQ(FlagsFor(f), c.expected) << c.what;
  }
}

TEST(Flags, NamesAndHelpAreDistinctAndFilledIn) {
  for (const Flag a : kAllFlags) {
    EXPECT_FALSE(FlagHelp(a).empty());
    for (const Flag b : kAllFlags) {
      if (a != b) {
        EXPECT_STRNE(FlagName(a), FlagName(b));
      }
    }
  }
}

}  // namespace
}  // namespace cw::survey
