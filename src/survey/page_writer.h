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

// How the survey's figures compare with the results report: `checked`
// false leaves the comparison out (the page then says nothing of it).
struct ReportCheck {
  bool checked = false;
  std::string report;     // the report's path, as the page names it
  bool readable = false;  // the report could be read
  int differing = 0;      // rows whose line differs from theirs or is missing, and extra lines
};

// The rows whose figures (count, rate, ERROR) differ from the report's
// `lines` in the same order, plus the lines or rows one has and the other
// lacks; 0 when they are the same survey.
int RowsDifferingFromReport(const std::vector<SurveyRow>& rows,
                            const std::vector<std::string>& lines);

// `user_counts` holds the stripes the user counted (input/counts.csv) by
// name; the photographs it names show that count beside the program's,
// and the page gives the share that agree with the stripes the program's
// count stands for (the count less one: for N stripes the report's count
// reads N + 1). When `check` is checked and the
// figures differ from the report, the page says so at its top.
std::string SurveyHtml(const std::vector<SurveyRow>& rows,
                       const std::map<std::string, int>& user_counts = {},
                       const ReportCheck& check = {});

// The stripes a row's count stands for, against which a user's count is
// compared: the count less one; -1 on an ERROR line.
int StripesOf(const SurveyRow& row);

// The names of `user_counts` that name no row, in the file's order of
// names (sorted).
std::vector<std::string> UnmatchedCountNames(const std::vector<SurveyRow>& rows,
                                             const std::map<std::string, int>& user_counts);

// The user's count for a row, looked up by the report's name, the file
// name, or the report's name with ".JPG" in any letter case; -1 when there
// is none.
int UserCountFor(const SurveyRow& row, const std::map<std::string, int>& user_counts);

// The median of the trusted wear rates (SurveyRow::Trusted); false when
// there is none.
bool MedianWear(const std::vector<SurveyRow>& rows, double* median);

}  // namespace cw::survey
