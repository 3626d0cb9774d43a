// survey.csv, for a spreadsheet: UTF-8 with a byte-order mark (so that
// Excel reads it as UTF-8), CR LF, one header line and one record per row.
// The count and the rate are the report's texts; `doubt` holds the doubts'
// Japanese reasons separated by "; " (empty when there is none); the last
// three columns are the second reading's count and rate (empty without one)
// and, without one, its reason's stable name.
#pragma once

#include "survey/survey_row.h"

#include <string>
#include <vector>

namespace cw::survey {

std::string SurveyCsv(const std::vector<SurveyRow>& rows);

}  // namespace cw::survey
