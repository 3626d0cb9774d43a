#include "survey/rows_file.h"

#include "text/escape.h"

#include <nlohmann/json.hpp>

#include <type_traits>

namespace cw::survey {

using nlohmann::json;

// A doubt as an object of its fields, under their own names (reading one
// without all of them throws).
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Doubt, code, reason_ja, reason_en, hint_ja, hint_en)

namespace {

// Every field of a row kept as it is, with its key: one list for writing
// and reading alike. (The source is written as a URL path, so that any
// bytes survive; the flags by their names.)
template <typename Row, typename Visit>
void EachPlainField(Row& r, Visit&& visit) {
  visit("name", r.name);
  visit("picture", r.picture);
  visit("measured", r.measured);
  visit("clamped_zero", r.clamped_zero);
  visit("cw_num", r.cw_num);
  visit("count", r.count);
  visit("rate", r.rate);
  visit("wear", r.wear);
  visit("error_code", r.error_code);
  visit("error_meaning", r.error_meaning);
  visit("has_template", r.has_template);
  visit("template", r.template_name);
  visit("template_score", r.template_score);
  visit("has_position", r.exif.has_position);
  visit("latitude", r.exif.latitude);
  visit("longitude", r.exif.longitude);
  visit("has_altitude", r.exif.has_altitude);
  visit("altitude", r.exif.altitude);
  visit("taken", r.exif.taken);
}

// A visitor that writes each field into `j`, and one that reads it back
// (a missing key or a value of another type throws).
auto Put(json& j) {
  return [&j](const char* key, const auto& value) { j[key] = value; };
}
auto Get(const json& j) {
  return [&j](const char* key, auto& value) {
    value = j.at(key).get<std::decay_t<decltype(value)>>();
  };
}

}  // namespace

std::string RowsJson(const std::vector<SurveyRow>& rows) {
  json list = json::array();
  for (const SurveyRow& r : rows) {
    json row = json::object();
    row["source"] = text::UrlPath(r.source);
    EachPlainField(r, Put(row));
    json& flags = row["flags"] = json::array();
    for (const Flag f : r.flags) flags.push_back(FlagName(f));
    row["doubts"] = r.doubts;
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
      EachPlainField(r, Get(j));
      for (const json& f : j.at("flags")) {
        Flag flag;
        if (FlagFromName(f.get<std::string>(), &flag)) r.flags.push_back(flag);
      }
      r.doubts = j.at("doubts").get<std::vector<Doubt>>();
      rows->push_back(std::move(r));
    }
  } catch (const json::exception&) {
    rows->clear();
    return false;
  }
  return true;
}

}  // namespace cw::survey
