// Merging surveys: the survey folders of several runs (days, districts, the
// shards of one survey run on a cluster) made into one survey, with one
// report, one page, one spreadsheet, one map layer and one rows file, the
// pictures beside them. Each row says which survey it came from; a
// photograph name found in two surveys keeps both rows, and the second
// picture of a name is renamed, never written over the first. Surveys
// measured with other tuning values or other templates are refused unless
// the user allows it; then each row says which values it was measured with.
//
// The merged report holds every survey's lines byte for byte, ordered by
// their photographs' file names as a Windows folder lists them (NTFS keeps
// a folder's names in that order), which for one survey split into shards
// is exactly the report a run over the whole folder gives on Windows. On
// Linux a folder lists in no particular order, so a run there gives the
// same lines in another order.
#pragma once

#include "survey/rows_file.h"
#include "survey/survey_row.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace cw::survey {

// One line for people: "gamma=1.5 num_morpho_iter=2 ...; templates: a (0123abcd), b (...)".
std::string BasisText(const SurveyBasis& basis);

// The values and templates the survey in `survey_dir` (ending in "/") was
// measured with: those its rows file records (version 2 on), else, for a
// rows file of version 1, the survey's own configuration file and template
// folder read as the programs read them. False with *error naming the file
// and the cause when they cannot be read.
bool ValuesOfSurvey(const std::string& survey_dir, const RowsFile& rows, SurveyBasis* basis,
                    std::string* error);

// How the values of `b` differ from those of `a`, for the refusal line:
// "gamma 1.5 here, 1.2 there; the templates differ".
std::string ValuesDifference(const SurveyBasis& a, const SurveyBasis& b);

// One survey folder as a run leaves it: "input/" (configuration,
// photographs, templates) and "output/" (results.txt and inspect/).
struct LoadedSurvey {
  std::string dir;                        // ends in "/"
  std::string label;                      // the name the merged survey gives it (its folder's name)
  std::vector<SurveyRow> rows;            // in report order
  std::vector<std::string> report_lines;  // with their line ends, in report order
  // The report began with a UTF-8 byte-order mark (a Windows report under a
  // code page that lacks its labels); the mark is not part of line 1.
  bool byte_order_mark = false;
  SurveyBasis values;
};

// Reads the survey in `dir` and checks that it is complete: a report whose
// every line is whole, one line and one row for each photograph of
// "input/crosswalk/", in the same order. False with *error naming the
// folder and what is missing or incomplete.
bool LoadSurvey(const std::string& dir, LoadedSurvey* survey, std::string* error);

// A picture and its thumbnail to copy into the merged survey.
struct PictureCopy {
  std::string from_picture;  // path
  std::string from_thumbnail;
  std::string to;  // the file name in the merged survey
};

struct MergedSurvey {
  std::vector<SurveyRow> rows;  // in the report's order, survey and values set
  // The values the rows file records: the surveys' own when they agree,
  // none when they differ (each row then says its own).
  SurveyBasis basis;
  std::string report;  // the merged results.txt
  std::vector<PictureCopy> pictures;
};

// Merges loaded surveys (their labels unique). False with *error when
// their values differ and `allow_different_values` is false, or when their
// reports are not in one encoding (with and without a byte-order mark).
bool MergeSurveys(const std::vector<LoadedSurvey>& surveys, bool allow_different_values,
                  MergedSurvey* merged, std::string* error);

// Writes a merged survey laid out as a survey: "OUT/output/results.txt" and
// "OUT/output/inspect/" with its page, spreadsheet, map layer, rows file,
// pictures and thumbnails, written as crosswalk-inspect writes a survey:
// under the survey folder's lock, each file whole under a temporary name,
// all put in place at once under a journal, the report last. A picture that cannot be copied is a
// warning on `err`; its row stays. Throws RunError when a survey file cannot be written; the
// previous merged survey then stays as it was.
void WriteMergedSurvey(const MergedSurvey& merged, const std::string& out_dir, std::FILE* err);

// The order in which Windows lists a folder's file names: each name's
// UTF-16 code units compared one by one, letters taken in upper case (for
// the Latin, Greek, Cyrillic and full-width letters), as NTFS keeps them;
// names equal so are ordered by their bytes.
bool WindowsNameLess(const std::string& a, const std::string& b);

// Unique labels for survey folders: each folder's own name, with " (2)",
// " (3)" after a name already taken.
std::vector<std::string> SurveyLabels(const std::vector<std::string>& dirs);

}  // namespace cw::survey
