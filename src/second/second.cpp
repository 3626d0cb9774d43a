#include "second/second.h"

namespace cw::second {

const char* ReasonName(NoReading reason) {
  switch (reason) {
    case NoReading::kNone:
      return "";
    case NoReading::kNoRow:
      return "no_row";
    case NoReading::kFewBars:
      return "few_bars";
    case NoReading::kCutBothSides:
      return "cut_both_sides";
    case NoReading::kLowContrast:
      return "low_contrast";
  }
  return "";
}

const char* ReasonEn(NoReading reason) {
  switch (reason) {
    case NoReading::kNone:
      return "";
    case NoReading::kNoRow:
      return "no row of stripes was found";
    case NoReading::kFewBars:
      return "fewer than three stripes were found";
    case NoReading::kCutBothSides:
      return "the row of stripes leaves the picture on both sides";
    case NoReading::kLowContrast:
      return "the paint stands out too little from the road";
  }
  return "";
}

const char* ReasonJa(NoReading reason) {
  switch (reason) {
    case NoReading::kNone:
      return "";
    case NoReading::kNoRow:
      return "縞の列が見つかりません";
    case NoReading::kFewBars:
      return "見つかった縞が 3 本未満です";
    case NoReading::kCutBothSides:
      return "縞の列が写真の両端からはみ出しています";
    case NoReading::kLowContrast:
      return "塗料と路面の明るさの差が小さすぎます";
  }
  return "";
}

// A first version that finds nothing; the reading itself replaces it.
SecondReading ReadSecond(const cv::Mat&) { return SecondReading{}; }

double SecondReadingBytes(cv::Size photo) { return 8.0 * photo.area(); }

}  // namespace cw::second
