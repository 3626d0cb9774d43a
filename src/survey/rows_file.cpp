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
// the EXIF figures; the flags by their names; the doubts.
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
    json& flags = row["flags"] = json::array();
    for (const Flag f : r.flags) flags.push_back(FlagName(f));
    row["doubts"] = r.doubts;
    if (!r.survey.empty()) row["survey"] = r.survey;
    if (!r.values.empty()) row["values"] = r.values;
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
      for (const json& f : j.at("flags")) {
        Flag flag;
        if (FlagFromName(f.get<std::string>(), &flag)) r.flags.push_back(flag);
      }
      r.doubts = j.at("doubts").get<std::vector<Doubt>>();
      r.survey = j.value("survey", std::string());
      r.values = j.value("values", std::string());
      rows->push_back(std::move(r));
    }
  } catch (const json::exception&) {
    rows->clear();
    return false;
  }
  return true;
}

}  // namespace cw::survey
