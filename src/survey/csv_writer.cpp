#include "survey/csv_writer.h"

#include "numeric/numeric.h"
#include "text/escape.h"

#include <algorithm>

namespace cw::survey {

std::string SurveyCsv(const std::vector<SurveyRow>& rows) {
  // A merged survey says, last, which survey each row came from and the
  // values it was measured with.
  const bool merged =
      std::any_of(rows.begin(), rows.end(), [](const SurveyRow& r) { return !r.survey.empty(); });
  std::string out = "\xEF\xBB\xBF";
  out +=
      "name,picture,count,wear_rate,error_code,error_meaning,template,template_score,latitude,"
      "longitude,altitude,taken,flags,doubt";
  out += merged ? ",survey,values\r\n" : "\r\n";
  for (const SurveyRow& r : rows) {
    std::string flags, doubts;
    for (const Flag f : r.flags) flags += (flags.empty() ? "" : " ") + std::string(FlagName(f));
    for (const Doubt& d : r.doubts) doubts += (doubts.empty() ? "" : "; ") + d.reason_ja;
    // The names are guarded against formulas; the other fields are the
    // program's own texts and numbers.
    const std::string fields[] = {
        text::CsvName(r.name),
        text::CsvName(r.picture),
        text::CsvField(r.count),
        text::CsvField(r.rate),
        text::CsvField(r.error_code),
        text::CsvField(r.error_meaning),
        text::CsvName(r.template_name),
        text::CsvField(r.TemplateScoreText()),
        r.exif.has_position ? FixedText(r.exif.latitude, 7) : "",
        r.exif.has_position ? FixedText(r.exif.longitude, 7) : "",
        r.exif.has_altitude ? FixedText(r.exif.altitude, 1) : "",
        text::CsvField(r.exif.taken),
        text::CsvField(flags),
        text::CsvField(doubts),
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
