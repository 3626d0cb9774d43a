#include "survey/csv_writer.h"

#include "numeric/numeric.h"
#include "text/escape.h"

namespace cw::survey {

std::string SurveyCsv(const std::vector<SurveyRow>& rows) {
  std::string out = "\xEF\xBB\xBF";
  out +=
      "name,picture,count,wear_rate,error_code,error_meaning,template,template_score,latitude,"
      "longitude,altitude,taken,doubt,second_count,second_wear_rate,second_reason\r\n";
  for (const SurveyRow& r : rows) {
    std::string doubts;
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
        text::CsvField(doubts),
        SecondCountText(r),
        SecondRateText(r),
        text::CsvField(r.second_reason),
    };
    bool first = true;
    for (const std::string& field : fields) {
      if (!first) out += ',';
      first = false;
      out += field;
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace cw::survey
