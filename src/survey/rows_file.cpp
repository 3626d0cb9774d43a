#include "survey/rows_file.h"

#include "text/escape.h"

#include <nlohmann/json.hpp>

namespace cw::survey {

using nlohmann::json;

std::string RowsJson(const std::vector<SurveyRow>& rows) {
  json list = json::array();
  for (const SurveyRow& r : rows) {
    json flags = json::array();
    for (const Flag f : r.flags) flags.push_back(FlagName(f));
    json doubts = json::array();
    for (const Doubt& d : r.doubts) {
      doubts.push_back({{"code", d.code},
                        {"reason_ja", d.reason_ja},
                        {"reason_en", d.reason_en},
                        {"hint_ja", d.hint_ja},
                        {"hint_en", d.hint_en}});
    }
    list.push_back({{"source", text::UrlPath(r.source)},
                    {"name", r.name},
                    {"picture", r.picture},
                    {"measured", r.measured},
                    {"clamped_zero", r.clamped_zero},
                    {"cw_num", r.cw_num},
                    {"count", r.count},
                    {"rate", r.rate},
                    {"wear", r.wear},
                    {"error_code", r.error_code},
                    {"error_meaning", r.error_meaning},
                    {"has_template", r.has_template},
                    {"template", r.template_name},
                    {"template_score", r.template_score},
                    {"has_position", r.exif.has_position},
                    {"latitude", r.exif.latitude},
                    {"longitude", r.exif.longitude},
                    {"has_altitude", r.exif.has_altitude},
                    {"altitude", r.exif.altitude},
                    {"taken", r.exif.taken},
                    {"flags", flags},
                    {"doubts", doubts}});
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
      r.name = j.at("name").get<std::string>();
      r.picture = j.at("picture").get<std::string>();
      r.measured = j.at("measured").get<bool>();
      r.clamped_zero = j.at("clamped_zero").get<bool>();
      r.cw_num = j.at("cw_num").get<int>();
      r.count = j.at("count").get<std::string>();
      r.rate = j.at("rate").get<std::string>();
      r.wear = j.at("wear").get<double>();
      r.error_code = j.at("error_code").get<std::string>();
      r.error_meaning = j.at("error_meaning").get<std::string>();
      r.has_template = j.at("has_template").get<bool>();
      r.template_name = j.at("template").get<std::string>();
      r.template_score = j.at("template_score").get<double>();
      r.exif.has_position = j.at("has_position").get<bool>();
      r.exif.latitude = j.at("latitude").get<double>();
      r.exif.longitude = j.at("longitude").get<double>();
      r.exif.has_altitude = j.at("has_altitude").get<bool>();
      r.exif.altitude = j.at("altitude").get<double>();
      r.exif.taken = j.at("taken").get<std::string>();
      for (const json& f : j.at("flags")) {
        Flag flag;
        if (FlagFromName(f.get<std::string>(), &flag)) r.flags.push_back(flag);
      }
      for (const json& d : j.at("doubts")) {
        r.doubts.push_back({d.at("code").get<std::string>(), d.at("reason_ja").get<std::string>(),
                            d.at("reason_en").get<std::string>(),
                            d.at("hint_ja").get<std::string>(),
                            d.at("hint_en").get<std::string>()});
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
