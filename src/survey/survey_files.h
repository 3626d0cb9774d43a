// Writing a survey so that no fault can spoil the previous one.
//
// One writer at a time: a run takes a lock on the survey folder
// (".cw-survey.lock") for as long as it lives; a second run finds it held
// and ends with a line saying so, before it has read or written anything
// of the survey.
//
// All or nothing: every file of the run (pictures, thumbnails, page,
// spreadsheet, map layer and the rows kept for the next run) is written
// under a temporary name of its own (".cw-new-<run>-<n>.tmp") in its
// folder. Once all are written, the list of renames is written as a
// journal (".cw-new-<run>.commit"): from then on the new survey counts.
// Each old file is moved aside (".cw-new-<run>-<n>.old") and the new one
// renamed into place; a rename that is refused puts every old file back,
// and a run killed part way is finished by the next run, which follows the
// journal before anything else. Only names of these three patterns are
// ever swept, and only by the run that holds the lock, so a user's own
// file is never deleted and a live run's files never touched.
//
// A run on a few photographs (crosswalk-inspect NAME...) updates their rows
// and keeps the others' from the previous run, dropping the rows of
// photographs no longer in the photo folder. It needs a rows file it can
// read, written with the same tuning values and templates: otherwise it
// ends with a line telling the user to run without names.
#pragma once

#include "config/run_paths.h"
#include "pipeline/pipeline.h"
#include "survey/rows_file.h"
#include "survey/survey_row.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cw::survey {

// The page, the spreadsheet and the map layer.
inline constexpr const char* kPageFile = "index.html";
inline constexpr const char* kCsvFile = "survey.csv";
inline constexpr const char* kGeoJsonFile = "survey.geojson";

class SurveyFiles {
 public:
  // `folder` ends in "/" and exists. Takes the survey's lock, finishes a
  // commit a killed run left, removes the temporary files of runs that
  // ended, and makes "thumbs/" a real folder. Throws RunError naming the
  // folder when another run holds the lock or a step fails.
  explicit SurveyFiles(std::string folder);
  // Removes the temporary files of a run that did not commit.
  ~SurveyFiles();
  SurveyFiles(const SurveyFiles&) = delete;
  SurveyFiles& operator=(const SurveyFiles&) = delete;

  // For a run on a few photographs: reads the previous run's rows. Throws
  // RunError naming the rows file and the cause, and telling the user to
  // run without names, when it cannot be read or its survey was measured
  // with other values or templates than `basis`. A folder without a survey
  // yet has no rows and is no error.
  void KeepPrevious(const SurveyBasis& basis);

  // The picture names the rows kept from the previous run hold: those of
  // the photographs of `listed` not among `chosen` (indices into it), which
  // this run does not measure. A new picture must not take one of them.
  std::set<std::string> PicturesKept(const std::vector<NamedImage>& listed,
                                     const std::vector<std::size_t>& chosen) const;

  // Writes the picture `file` (a name in the folder) and its thumbnail
  // under temporary names. False with *warning ("<path>: cannot write the
  // picture: <cause>") when either cannot be written; the row still
  // appears, with the previous picture if there was one.
  bool AddPicture(const std::string& file, const cv::Mat& picture, std::string* warning);

  // Writes the survey files of `rows` (this run's, in listing order) merged
  // with the kept rows of the other photographs still in `listed`, then
  // puts everything in place at once. The user's counts come from
  // "counts.csv" beside the configuration file, when it exists; its
  // warnings go to `err`. The page compares its figures with the report.
  // Throws RunError naming the file and the cause when one cannot be
  // written or put in place, leaving the previous survey whole.
  void Commit(const std::vector<SurveyRow>& rows, const std::vector<NamedImage>& listed,
              const RunPaths& paths, const SurveyBasis& basis, std::FILE* err);

 private:
  std::string Temporary(const std::string& subfolder, const char* ending = ".tmp");
  void Stage(const std::string& final_path, const std::string& bytes);

  std::string folder_;
  std::vector<SurveyRow> previous_;  // the previous run's rows (KeepPrevious)
  unsigned long counter_ = 0;
  std::vector<std::pair<std::string, std::string>> staged_;  // temporary, final
  bool committed_ = false;
};

// Finishes the commit of a run that was killed while putting its files in
// place, following its journal, then removes every temporary file, set
// aside old file and journal the program made in `folder` and its
// "thumbs/" (and nothing else). Only for the holder of the survey's lock.
// Throws RunError when a rename the journal asks for is refused.
void RecoverSurveyFolder(const std::string& folder);

// True for a name only this program makes in the survey folder: a
// temporary file, an old file set aside, or a journal.
bool IsSurveyTemporaryName(const std::string& name);

// The rows of this run merged with the previous run's: one row per
// photograph of `listed` that either has (matched by file name), in listing
// order; this run's row wins.
std::vector<SurveyRow> MergeRows(const std::vector<SurveyRow>& current,
                                 const std::vector<SurveyRow>& previous,
                                 const std::vector<NamedImage>& listed);

}  // namespace cw::survey
