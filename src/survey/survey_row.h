// The survey's one row model: what crosswalk-inspect knows of one
// photograph, from which the page, the spreadsheet and the map layer are
// all written. The count and the rate are the report's own fields without
// their padding, and the name is the report's name, so every figure and
// every name agrees with the report.
#pragma once

#include "lang/words.h"

#include "survey/exif.h"
#include "types.h"

#include <string>
#include <vector>

namespace cw::survey {

// A reason to doubt a measurement, in both languages of the page, with its
// figure in the text, and what to do differently when the photographer can
// do something about it.
struct Doubt {
  std::string code;  // stable: "counts_differ", "clamped-zero", ...
  std::string reason_ja;  // "白が理想の面積より多い (白 5230 画素、理想 4800 画素)…"
  std::string reason_en;
  std::string hint_ja;  // a retake hint; empty when there is none
  std::string hint_en;
};

struct SurveyRow {
  std::string source;           // the photograph's file name (any bytes): the row's key
  std::string name;             // the name as the report writes it (ReportName)
  std::string picture;          // the picture's file name, in the same folder
  bool measured = false;        // a count and a rate rather than ERROR
  bool clamped_zero = false;    // the rate was clamped to the whole-number 0
  int cw_num = 0;               // the count; 0 on an ERROR line
  std::string count;            // "7", or "ERROR"
  std::string rate;             // "12.35", "12.5", "100.0", the clamped "0", or "ERROR"
  double wear = 0.0;            // the rate's value as the report rounds it; 0 on an ERROR line
  std::string error_code;       // "error:1" and so on; empty when measured
  std::string error_meaning;    // what the code means; empty when measured
  bool has_template = false;    // a template was chosen
  std::string template_name;    // the chosen template's name as the report writes names
  double template_score = 0.0;  // its best matching score
  PhotoExif exif;
  // The doubts that mark the row, the cross-check first; and, on a marked
  // row only, the other causes raised, which explain it.
  std::vector<Doubt> doubts;
  std::vector<Doubt> explanations;
  // The second reading of the same photograph, made without templates: a
  // check on the report's figures, never a figure of record. Without one,
  // `second_reason` names why (second::ReasonName, or "unreadable" when the
  // photograph could not be decoded; empty when no reading was tried).
  bool has_second = false;
  int second_count = 0;
  double second_wear = 0.0;
  std::string second_reason;
  // In a merged survey (crosswalk-merge): the survey the row came from, and
  // the values it was measured with (the seven tuning values and the
  // templates, as text). Both empty in a survey of one run.
  std::string survey;
  std::string values;

  // A wear rate that goes into the survey's median, mean and histogram:
  // measured, and not the clamped 0, which says nothing of the paint. Other
  // doubts mark the row but keep its figure in the summary: they fall on
  // some right lines too.
  bool Trusted() const { return measured && !clamped_zero; }
  // The template's score with four decimals; empty when none was chosen.
  std::string TemplateScoreText() const;
};

// The row of one photograph from its result. `name` is the photograph's
// name as listed; `template_name` and `template_score` count only when
// `located`. The doubts and the second reading are added after.
SurveyRow MakeRow(const std::string& name, const std::string& picture,
                  const MeasurementResult& result, const std::string& template_name,
                  double template_score, bool located, const PhotoExif& exif);

// The second reading's reason for a photograph that could not be decoded.
inline constexpr const char* kSecondUnreadable = "unreadable";
// ... and for one whose second reading failed (memory, the image library).
inline constexpr const char* kSecondFailed = "failed";

// The second reading's count and wear as the page and the spreadsheet write
// them ("8", "12.35"); empty without a reading.
std::string SecondCountText(const SurveyRow& row);
std::string SecondRateText(const SurveyRow& row);
// Why there is no second reading, in English and Japanese; empty when there
// is one.
std::string SecondReasonEn(const SurveyRow& row);
std::string SecondReasonJa(const SurveyRow& row);

// The count and the rate as the report writes them, without padding.
std::string CountText(const MeasurementResult& result);
std::string RateText(const MeasurementResult& result);

// The Japanese meaning of an error code ("error:1", ...); the English one
// is the report's (ErrorMeaning).
std::string ErrorMeaningJa(const std::string& error_code);

// What to try for an ERROR line, English and Japanese: which value to
// change and which way, or how to take the photograph again. Both empty
// for a code it does not know.
Words ErrorHint(const std::string& error_code);

// The meaning of an error code in the display language (the survey's CSV).
std::string ErrorMeaningForUser(const std::string& error_code, const std::string& meaning_en);

}  // namespace cw::survey
