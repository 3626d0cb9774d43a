// Writing a survey so that no fault can spoil the previous one: every file
// of the run (pictures, thumbnails, page, spreadsheet, map layer and the
// rows kept for the next run) is written under a temporary name in its own
// folder and renamed over the old file only once all are written. A run
// that is interrupted or fails (a full disk, a photograph that ends the
// run) leaves the previous survey as it was; a link planted at a file's
// name, or at "thumbs", is replaced, never written through.
//
// A run on a few photographs (crosswalk-inspect NAME...) updates their rows
// and keeps the others' from the previous run, dropping the rows of
// photographs no longer in the photo folder.
#pragma once

#include "crosswalk.h"
#include "survey/survey_row.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdio>
#include <map>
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
  // `folder` ends in "/" and exists. Makes "thumbs/" a real folder and
  // removes the temporary files an interrupted run left. Throws RunError
  // naming the folder when "thumbs/" cannot be made.
  explicit SurveyFiles(std::string folder);
  // Removes the temporary files of a run that did not commit.
  ~SurveyFiles();
  SurveyFiles(const SurveyFiles&) = delete;
  SurveyFiles& operator=(const SurveyFiles&) = delete;

  // The picture names the rows kept from the previous run hold: those of
  // the photographs of `listed` not among `chosen` (indices into it), which
  // this run does not measure. A new picture must not take one of them.
  std::set<std::string> PicturesKept(const std::vector<NamedImage>& listed,
                                     const std::vector<std::size_t>& chosen);

  // Writes the picture `file` (a name in the folder) and its thumbnail
  // under temporary names. False with *warning ("<path>: cannot write the
  // picture: <cause>") when either cannot be written; the row still
  // appears, with the previous picture if there was one.
  bool AddPicture(const std::string& file, const cv::Mat& picture, std::string* warning);

  // The same for a picture and its thumbnail already encoded (a merge
  // copies them as they are).
  bool AddPictureBytes(const std::string& file, const std::string& picture,
                       const std::string& thumbnail, std::string* warning);

  // Writes the survey files of exactly `rows`, in their order, with the
  // user's counts given, then renames everything into place; throws as
  // Commit does.
  void CommitRows(const std::vector<SurveyRow>& rows,
                  const std::map<std::string, int>& user_counts);

  // Writes the survey files of `rows` (this run's, in listing order) merged
  // with the previous run's rows of the other photographs still in
  // `listed`, then renames everything into place. The user's counts come
  // from "counts.csv" beside the configuration file, when it exists; its
  // warnings go to `err`. Throws RunError naming the file and the cause when
  // one cannot be written, leaving the previous survey whole.
  void Commit(const std::vector<SurveyRow>& rows, const std::vector<NamedImage>& listed,
              const RunPaths& paths, std::FILE* err);

 private:
  std::string Temporary(const std::string& subfolder);
  void Stage(const std::string& final_path, const std::string& bytes);

  const std::vector<SurveyRow>& Previous();

  std::string folder_;
  bool read_previous_ = false;
  std::vector<SurveyRow> previous_;  // the previous run's rows
  unsigned long counter_ = 0;
  std::vector<std::pair<std::string, std::string>> staged_;  // temporary, final
  bool committed_ = false;
};

// The rows of this run merged with the previous run's: one row per
// photograph of `listed` that either has (matched by file name), in listing
// order; this run's row wins.
std::vector<SurveyRow> MergeRows(const std::vector<SurveyRow>& current,
                                 const std::vector<SurveyRow>& previous,
                                 const std::vector<NamedImage>& listed);

}  // namespace cw::survey
