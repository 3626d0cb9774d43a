// survey.geojson, for a GIS: one Point feature per row with a position
// (longitude, latitude and, when known, altitude). `count`, `wear_rate`,
// `template_score` and `altitude` are JSON numbers, null when there is none
// (an ERROR line, no template, no altitude), so that a GIS can colour the
// points by value; `doubt` is the list of the doubts' Japanese reasons;
// `second_count` and `second_wear_rate` are numbers (null without a second
// reading) and `second_reason` its reason's stable name (empty with one).
#pragma once

#include "survey/survey_row.h"

#include <string>
#include <vector>

namespace cw::survey {

std::string SurveyGeoJson(const std::vector<SurveyRow>& rows);

// A number as the survey's texts write it with `digits` decimals, as a
// JSON number (the same decimal digits when a JSON writer prints it).
double Rounded(double value, int digits);

}  // namespace cw::survey
