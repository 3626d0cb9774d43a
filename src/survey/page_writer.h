// "index.html", the survey page: self-contained (no network), in Japanese
// with a switch to English (the browser's language chooses which comes
// first). A summary, the histogram of wear rates, the GPS panel, the
// sortable table with its doubt filter, and the help texts. The
// page's HTML, style and script are the files in resources/, carried in the
// program; this writer fills in the figures and the rows.
#pragma once

#include "survey/survey_row.h"

#include <map>
#include <string>
#include <vector>

namespace cw::survey {

// `user_counts` holds the stripe counts the user saw (input/counts.csv) by
// name; the photographs it names show that count beside the program's, and
// the page gives the share that agree.
std::string SurveyHtml(const std::vector<SurveyRow>& rows,
                       const std::map<std::string, int>& user_counts = {});

// The user's count for a row, looked up by the report's name, the file
// name, or the report's name with ".JPG" in any letter case; -1 when there
// is none.
int UserCountFor(const SurveyRow& row, const std::map<std::string, int>& user_counts);

// The median of the trusted wear rates (SurveyRow::Trusted); false when
// there is none.
bool MedianWear(const std::vector<SurveyRow>& rows, double* median);

}  // namespace cw::survey
