#include "survey/geojson_writer.h"

#include "numeric/numeric.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace cw::survey {

double Rounded(double value, int digits) {
  const std::string text = FixedText(value, digits);
  double out = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

std::string SurveyGeoJson(const std::vector<SurveyRow>& rows) {
  using nlohmann::json;
  json features = json::array();
  for (const SurveyRow& r : rows) {
    if (!r.exif.has_position) continue;
    json coordinates = {Rounded(r.exif.longitude, 7), Rounded(r.exif.latitude, 7)};
    if (r.exif.has_altitude) coordinates.push_back(Rounded(r.exif.altitude, 1));
    json doubts = json::array();
    for (const Doubt& d : r.doubts) doubts.push_back(d.reason_ja);
    json properties = {
        {"name", r.name},
        {"picture", r.picture},
        {"count", r.measured ? json(r.cw_num) : json(nullptr)},
        {"wear_rate", r.measured ? json(r.wear) : json(nullptr)},
        {"error_code", r.error_code},
        {"error_meaning", r.error_meaning},
        {"template", r.template_name},
        {"template_score", r.has_template ? json(Rounded(r.template_score, 4)) : json(nullptr)},
        {"altitude", r.exif.has_altitude ? json(Rounded(r.exif.altitude, 1)) : json(nullptr)},
        {"taken", r.exif.taken},
        {"doubt", doubts},
        {"second_count", r.has_second ? json(r.second_count) : json(nullptr)},
        {"second_wear_rate", r.has_second ? json(Rounded(r.second_wear, 2)) : json(nullptr)},
        {"second_reason", r.second_reason},
    };
    if (!r.survey.empty()) {
      properties["survey"] = r.survey;
      properties["values"] = r.values;
    }
    features.push_back({{"type", "Feature"},
                        {"geometry", {{"type", "Point"}, {"coordinates", coordinates}}},
                        {"properties", properties}});
  }
  const json doc = {{"type", "FeatureCollection"}, {"features", features}};
  // Every text is UTF-8 already; any byte that is not would become U+FFFD.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace cw::survey
