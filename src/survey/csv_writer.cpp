#include "survey/csv_writer.h"

#include "numeric/numeric.h"
#include "text/escape.h"

#include <algorithm>

namespace cw::survey {
namespace {

// A number as the program writes one: "-", digits, "." and digits.
bool PlainNumber(const std::string& text) {
  std::size_t i = text.rfind('-', 0) == 0 ? 1 : 0;
  const std::size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digits) return false;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == fraction) return false;
  }
  return i == text.size();
}

// Every field is guarded against formulas, whatever its source (the rows
// kept from a previous run are a file anyone may have edited): a text that
// begins with "=", "+", "-", "@", a tab or a carriage return stays text. A
// plain number, negative or not, is no formula and stays a number.
std::string Cell(const std::string& text) { return PlainNumber(text) ? text : text::CsvName(text); }

}  // namespace

std::string SurveyCsv(const std::vector<SurveyRow>& rows) {
  // A merged survey says, last, which survey each row came from and the
  // values it was measured with.
  const bool merged =
      std::any_of(rows.begin(), rows.end(), [](const SurveyRow& r) { return !r.survey.empty(); });
  std::string out = "\xEF\xBB\xBF";
  out +=
      "name,picture,count,wear_rate,error_code,error_meaning,template,template_score,latitude,"
      "longitude,altitude,taken,doubt,second_count,second_wear_rate,second_reason";
  out += merged ? ",survey,values\r\n" : "\r\n";
  for (const SurveyRow& r : rows) {
    std::string doubts;
    for (const Doubt& d : r.doubts) doubts += (doubts.empty() ? "" : "; ") + d.reason_ja;
    const std::string fields[] = {
        Cell(r.name),
        Cell(r.picture),
        Cell(r.count),
        Cell(r.rate),
        Cell(r.error_code),
        Cell(ErrorMeaningForUser(r.error_code, r.error_meaning)),
        Cell(r.template_name),
        Cell(r.TemplateScoreText()),
        r.exif.has_position ? Cell(FixedText(r.exif.latitude, 7)) : "",
        r.exif.has_position ? Cell(FixedText(r.exif.longitude, 7)) : "",
        r.exif.has_altitude ? Cell(FixedText(r.exif.altitude, 1)) : "",
        Cell(r.exif.taken),
        Cell(doubts),
        Cell(SecondCountText(r)),
        Cell(SecondRateText(r)),
        Cell(r.second_reason),
    };
    bool first = true;
    for (const std::string& field : fields) {
      if (!first) out += ',';
      first = false;
      out += field;
    }
    if (merged) out += "," + text::CsvName(r.survey) + "," + text::CsvField(r.values);
    out += "\r\n";
  }
  return out;
}

}  // namespace cw::survey
