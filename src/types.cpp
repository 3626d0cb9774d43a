#include "types.h"

namespace cw {

namespace {

// Each error's code and meaning, one row an error.
struct ErrorTexts {
  MeasureError error;
  const char* code;
  const char* meaning;
};

constexpr ErrorTexts kErrorTexts[] = {
    {MeasureError::kFewRuns, "error:1", "fewer than two white runs along the scan line"},
    {MeasureError::kNoEnds, "error:2",
     "no run longer than T: the crossing's ends cannot be placed"},
    {MeasureError::kNoIdealArea, "error:3", "the stripe band has no height: the ideal area is 0"},
    {MeasureError::kUnreadable, "error:unreadable", "the file cannot be read, decoded or measured"},
    {MeasureError::kEmptyCutout, "error:empty-cutout", "the widened box holds no pixel"},
    {MeasureError::kNoWhite, "error:no-white", "no white pixel after conditioning: no scan line"},
};

constexpr ErrorTexts kUnknownError = {MeasureError::kFewRuns, "error:?", ""};

const ErrorTexts& TextsOf(MeasureError error) {
  for (const ErrorTexts& t : kErrorTexts) {
    if (t.error == error) return t;
  }
  return kUnknownError;
}

}  // namespace

const char* ErrorCodeText(MeasureError error) { return TextsOf(error).code; }

const char* ErrorMeaning(MeasureError error) { return TextsOf(error).meaning; }

}  // namespace cw
