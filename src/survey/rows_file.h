// "survey-rows.json", the rows of the last survey kept beside the page, so
// that a run on a few photographs (crosswalk-inspect NAME...) can update
// their rows and keep the others. Each row is stored whole; the
// photograph's listed name, which may hold any bytes, as a URL path.
#pragma once

#include "survey/survey_row.h"

#include <string>
#include <vector>

namespace cw::survey {

inline constexpr const char* kRowsFile = "survey-rows.json";

std::string RowsJson(const std::vector<SurveyRow>& rows);

// The rows of a RowsJson text; false (and no rows) when the text is not one.
bool ParseRowsJson(const std::string& text, std::vector<SurveyRow>* rows);

}  // namespace cw::survey
