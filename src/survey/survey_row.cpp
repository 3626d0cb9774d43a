#include "survey/survey_row.h"

#include "numeric/numeric.h"
#include "report/report.h"
#include "second/second.h"

#include <charconv>
#include <string>

namespace cw::survey {
namespace {

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// The value of a rate the report wrote ("12.35"), read in the C locale.
double RateValue(const std::string& text) {
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

std::string CountText(const MeasurementResult& result) {
  return result.has_error ? "ERROR" : Trim(FormatCountField(result.cw_num));
}

std::string RateText(const MeasurementResult& result) {
  return result.has_error ? "ERROR" : Trim(FormatRateField(result));
}

std::string SurveyRow::TemplateScoreText() const {
  return has_template ? FixedText(template_score, 4) : std::string();
}

std::string SecondCountText(const SurveyRow& row) {
  return row.has_second ? std::to_string(row.second_count) : std::string();
}

std::string SecondRateText(const SurveyRow& row) {
  return row.has_second ? FixedText(row.second_wear, 2) : std::string();
}

namespace {

// The reason of a stable name; false for a name no reason has.
bool ReasonOf(const std::string& name, second::NoReading* reason) {
  for (const second::NoReading r :
       {second::NoReading::kNoRow, second::NoReading::kFewBars, second::NoReading::kCutBothSides,
        second::NoReading::kLowContrast}) {
    if (name == second::ReasonName(r)) {
      *reason = r;
      return true;
    }
  }
  return false;
}

}  // namespace

std::string SecondReasonEn(const SurveyRow& row) {
  if (row.has_second) return "";
  second::NoReading reason;
  if (ReasonOf(row.second_reason, &reason)) return second::ReasonEn(reason);
  if (row.second_reason == kSecondUnreadable) return "the photograph could not be decoded";
  if (row.second_reason == kSecondFailed) return "the second reading failed on this photograph";
  return "";
}

std::string SecondReasonJa(const SurveyRow& row) {
  if (row.has_second) return "";
  second::NoReading reason;
  if (ReasonOf(row.second_reason, &reason)) return second::ReasonJa(reason);
  if (row.second_reason == kSecondUnreadable) return "写真を復号できません";
  if (row.second_reason == kSecondFailed) return "この写真では 2 つ目の読み取りが失敗しました";
  return "";
}

std::string ErrorMeaningJa(const std::string& code) {
  if (code == "error:1") return "走査線上の白い連なりが 2 つ未満です";
  if (code == "error:2") return "T より長い連なりがなく、横断歩道の両端を決められません";
  if (code == "error:3") return "縞の帯に高さがなく、理想の面積が 0 です";
  if (code == "error:unreadable") return "ファイルを読めない、復号できない、または測れません";
  if (code == "error:empty-cutout") return "広げた枠に画素がありません";
  if (code == "error:no-white") return "二値化の後に白い画素がなく、走査線を引けません";
  return "";
}

Words ErrorHint(const std::string& code) {
  if (code == "error:1") {
    return {
        "Try: lower num_morpho_iter (the closing joins stripes when 5 x the value is not well "
        "below the gap between two stripes, in pixels: 2-3 at 0.3 MP); check in the picture "
        "that the cyan box holds the crossing; retake with the stripes larger in the frame",
        "試すこと: num_morpho_iter を下げる (値の 5 倍が縞の間の隙間 (画素) より十分小さくないと"
        "縞どうしがつながります。30 万画素ほどなら "
        "2～3)。図で水色の枠が横断歩道を囲んでいるか確かめる。"
        "縞を大きく写して撮り直す"};
  }
  if (code == "error:2") {
    return {
        "Try: lower standard_white_width below 1 (0.2 in the sample); retake with the whole "
        "crossing in the frame",
        "試すこと: standard_white_width を 1 未満に下げる (サンプルは 0.2)。横断歩道全体を"
        "写して撮り直す"};
  }
  if (code == "error:3") {
    return {
        "Try: lower standard_white (0.2 in the sample; at 0 the band reaches as far as the "
        "scan allows); retake with the row of stripes level and the stripes longer in the frame",
        "試すこと: standard_white を下げる (サンプルは 0.2。0 なら帯は走査の届く所まで広がります)。"
        "縞の列を水平に、縞を長く写して撮り直す"};
  }
  if (code == "error:unreadable") {
    return {
        "Try: the warning on the console names the cause; save the photograph again as JPEG "
        "from the camera's original, or retake it",
        "試すこと: 原因はコンソールの警告にあります。カメラの元の写真から JPEG で保存し直すか、"
        "撮り直す"};
  }
  if (code == "error:empty-cutout") {
    return {
        "Try: a template cut from another photograph of the same camera, about three quarters "
        "of the photograph's width and just high enough to cover the stripes",
        "試すこと: 同じカメラの別の写真から、写真の幅の 4 分の 3 ほどで縞の長さが入るだけの"
        "高さのテンプレートを切り出す"};
  }
  if (code == "error:no-white") {
    return {
        "Try: raise gamma above 1 (brightens the picture) or raise s_thresh (fewer pixels "
        "replaced by the mean colour); retake in daylight with the stripes filling more of the "
        "frame",
        "試すこと: gamma を 1 より上げる (画像が明るくなります) か s_thresh を上げる "
        "(平均色に置き換わる画素が減ります)。明るいときに縞を大きく写して撮り直す"};
  }
  return {};
}

std::string ErrorMeaningForUser(const std::string& code, const std::string& meaning_en) {
  const std::string ja = ErrorMeaningJa(code);
  return InJapanese() && !ja.empty() ? ja : meaning_en;
}

SurveyRow MakeRow(const std::string& name, const std::string& picture,
                  const MeasurementResult& result, const std::string& template_name,
                  double template_score, bool located, const PhotoExif& exif) {
  SurveyRow row;
  row.source = name;
  row.name = ReportName(name);
  row.picture = picture;
  row.measured = !result.has_error;
  row.clamped_zero = row.measured && result.clamped_zero;
  row.cw_num = row.measured ? result.cw_num : 0;
  row.count = CountText(result);
  row.rate = RateText(result);
  // The rate's value as the report rounds it, so that sorting and the
  // median agree with the figures shown.
  row.wear = row.measured && !row.clamped_zero ? RateValue(row.rate) : 0.0;
  if (result.has_error) {
    row.error_code = ErrorCodeText(result.error);
    row.error_meaning = ErrorMeaning(result.error);
  }
  if (located) {
    row.has_template = true;
    row.template_name = ReportName(template_name);
    row.template_score = template_score;
  }
  row.exif = exif;
  return row;
}

}  // namespace cw::survey
