#include "survey/rows_file.h"

#include "text/escape.h"

#include <nlohmann/json.hpp>

namespace cw::survey {

using nlohmann::json;

// A doubt as an object of its fields, under their own names (reading one
// without all of them throws).
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Doubt, code, reason_ja, reason_en, hint_ja, hint_en)

// A photograph's EXIF figures under their own names, written among the
// row's own fields.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(PhotoExif, has_position, latitude, longitude, has_altitude,
                                   altitude, taken)

// The fields of a row kept as they are, under their own names: one list for
// writing and reading alike (reading one without all of them throws).
// RowsJson and ParseRowsJson handle the rest: the source, written as a URL
// path so that any bytes survive; the template's name, under "template";
// the EXIF figures; the doubts; the second reading.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(SurveyRow, name, picture, measured, clamped_zero, cw_num, count,
                                   rate, wear, error_code, error_meaning, has_template,
                                   template_score)

std::string RowsJson(const std::vector<SurveyRow>& rows) {
  json list = json::array();
  for (const SurveyRow& r : rows) {
    json row = r;
    row.update(json(r.exif));
    row["source"] = text::UrlPath(r.source);
    row["template"] = r.template_name;
    row["doubts"] = r.doubts;
    if (!r.explanations.empty()) row["explanations"] = r.explanations;
    if (r.has_second) {
      row["second"] = {{"count", r.second_count}, {"wear_rate", r.second_wear}};
    } else if (!r.second_reason.empty()) {
      row["second"] = {{"reason", r.second_reason}};
    }
    list.push_back(row);
  }
  return json({{"rows", list}}).dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

bool ParseRowsJson(const std::string& text, std::vector<SurveyRow>* rows) {
  rows->clear();
  try {
    const json doc = json::parse(text);
    for (const json& j : doc.at("rows")) {
      SurveyRow r;
      r.source = text::UrlDecode(j.at("source").get<std::string>());
      j.get_to(r);
      r.template_name = j.at("template").get<std::string>();
      r.exif = j.get<PhotoExif>();
      r.doubts = j.at("doubts").get<std::vector<Doubt>>();
      // Read tolerantly: a file of an earlier run may lack these.
      if (j.contains("explanations"))
        r.explanations = j.at("explanations").get<std::vector<Doubt>>();
      if (j.contains("second")) {
        const json& second = j.at("second");
        r.has_second = second.contains("count");
        r.second_count = second.value("count", 0);
        r.second_wear = second.value("wear_rate", 0.0);
        r.second_reason = second.value("reason", std::string());
      }
      rows->push_back(std::move(r));
    }
  } catch (const json::exception&) {
    rows->clear();
    return false;
  }
  return true;
}

}  // namespace cw::survey
