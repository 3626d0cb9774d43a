#include "types.h"

namespace cw {

const char* ErrorCodeText(MeasureError error) {
  switch (error) {
    case MeasureError::kFewRuns:
      return "error:1";
    case MeasureError::kNoEnds:
      return "error:2";
    case MeasureError::kNoIdealArea:
      return "error:3";
    case MeasureError::kUnreadable:
      return "error:unreadable";
    case MeasureError::kEmptyCutout:
      return "error:empty-cutout";
    case MeasureError::kNoWhite:
      return "error:no-white";
  }
  return "error:?";
}

}  // namespace cw
