#include "survey/survey_files.h"
#include "survey/messages.h"

#include "platform/files.h"
#include "platform/console.h"
#include "platform/output_file.h"
#include "platform/report_file.h"
#include "survey/csv_writer.h"
#include "survey/geojson_writer.h"
#include "survey/page_writer.h"
#include "survey/rows_file.h"
#include "survey/thumbnails.h"
#include "survey/trace_row.h"
#include "survey/user_counts.h"
#include "text/escape.h"

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>

#include <filesystem>
#include <map>
#include <system_error>

namespace cw::survey {

using namespace survey_messages;

namespace {

// Every name the program makes in the survey folder begins so; a name of
// the survey never does (a photograph's name beginning with a dot is not
// listed).
constexpr const char* kTemporaryPrefix = ".cw-new-";
constexpr const char* kLockFile = ".cw-survey.lock";
constexpr const char* kJournalEnding = ".commit";

// counts.csv is a few lines per photograph.
constexpr std::uint64_t kCountsLimit = std::uint64_t{4} << 20;

std::string Utf8Name(const std::filesystem::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

bool AllDigits(std::string_view s) {
  return !s.empty() && s.size() <= 20 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ".cw-new-<run>.commit"
bool IsJournalName(std::string_view name) {
  const std::string_view prefix = kTemporaryPrefix, ending = kJournalEnding;
  if (name.size() <= prefix.size() + ending.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - ending.size()) != ending) {
    return false;
  }
  return AllDigits(name.substr(prefix.size(), name.size() - prefix.size() - ending.size()));
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(platform::Utf8Path(folder), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    names.push_back(Utf8Name(it->path()));
  }
  return names;
}

// The kind of thing at `path`, without following a link.
std::filesystem::file_status StatusOf(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(platform::Utf8Path(path), ec);
}

// A name the journal may hold: a plain name of the folder or of "thumbs/".
bool InFolder(const std::string& relative) {
  std::string name = relative;
  if (name.rfind("thumbs/", 0) == 0) name.erase(0, 7);
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string::npos;
}

// Follows the journal `name` in `folder`: every temporary file it lists
// that is still there is renamed into place.
void FollowJournal(const std::string& folder, const std::string& name) {
  std::vector<std::uint8_t> bytes;
  platform::FileProblem problem;
  if (!platform::ReadRegularFile(folder + name, kRowsFileLimit, &bytes, &problem)) return;
  const nlohmann::json journal = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (!journal.is_object() || !journal.contains("moves") || !journal["moves"].is_array()) return;
  for (const nlohmann::json& move : journal["moves"]) {
    if (!move.is_array() || move.size() != 2 || !move[0].is_string() || !move[1].is_string()) {
      continue;
    }
    const std::string from = text::UrlDecode(move[0].get<std::string>());
    const std::string to = text::UrlDecode(move[1].get<std::string>());
    if (!InFolder(from) || !InFolder(to) || !IsSurveyTemporaryName(Utf8Name(from))) continue;
    if (!std::filesystem::exists(StatusOf(folder + from))) continue;
    std::string cause;
    if (!platform::MoveIntoPlace(folder + from, folder + to, &cause)) {
      throw RunError(folder + to +
                     ": cannot finish putting in place the survey a stopped run left: " + cause);
    }
  }
}

bool ReadSmallFile(const std::string& path, std::uint64_t limit, std::string* text,
                   platform::FileProblem* problem) {
  std::vector<std::uint8_t> bytes;
  if (!platform::ReadRegularFile(path, limit, &bytes, problem)) return false;
  text->assign(bytes.begin(), bytes.end());
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string AgainWithoutNames() {
  return "; run crosswalk-inspect without names to redraw every photograph";
}

// What differs between the values a survey was measured with and this
// run's: "gamma 1.2, now 1.5"; empty when they agree.
std::string ValuesDiffer(const SurveyBasis& before, const SurveyBasis& now) {
  std::string out;
  for (const auto& [key, value] : now.values) {
    std::string old = "none";
    for (const auto& [k, v] : before.values) {
      if (k == key) old = v;
    }
    if (old != value) out += (out.empty() ? "" : ", ") + key + " " + old + ", now " + value;
  }
  if (out.empty() && before.values.size() != now.values.size()) out = "other values";
  return out;
}

// The results report as UTF-8 lines: the byte-order mark dropped, the ANSI
// code page turned into UTF-8 where the system has one.
bool ReadReportLines(const std::string& path, std::vector<std::string>* lines) {
  std::string text;
  platform::FileProblem problem;
  if (!ReadSmallFile(path, kRowsFileLimit, &text, &problem)) return false;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
    text.erase(0, 3);
  } else {
    text = platform::ConvertToUtf8(platform::AnsiCodePage(), text);
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

}  // namespace

bool IsSurveyTemporaryName(const std::string& name) {
  if (IsJournalName(name)) return true;
  const std::string_view prefix = kTemporaryPrefix;
  const std::string_view n = name;
  if (n.size() <= prefix.size() + 4 || n.substr(0, prefix.size()) != prefix) return false;
  const std::string_view ending = n.substr(n.size() - 4);
  if (ending != ".tmp" && ending != ".old") return false;
  const std::string_view middle = n.substr(prefix.size(), n.size() - prefix.size() - 4);
  const std::size_t dash = middle.find('-');
  return dash != std::string_view::npos && AllDigits(middle.substr(0, dash)) &&
         AllDigits(middle.substr(dash + 1));
}

void RecoverSurveyFolder(const std::string& folder) {
  for (const std::string& name : NamesIn(folder)) {
    if (IsJournalName(name)) FollowJournal(folder, name);
  }
  for (const std::string& sub : {std::string(), std::string("thumbs/")}) {
    for (const std::string& name : NamesIn(folder + sub)) {
      if (IsSurveyTemporaryName(name)) platform::RemoveFileOrLink(folder + sub + name);
    }
  }
}

std::vector<SurveyRow> MergeRows(const std::vector<SurveyRow>& current,
                                 const std::vector<SurveyRow>& previous,
                                 const std::vector<NamedImage>& listed) {
  std::map<std::string, const SurveyRow*> now, before;
  for (const SurveyRow& r : current) now.emplace(r.source, &r);
  for (const SurveyRow& r : previous) before.emplace(r.source, &r);
  std::vector<SurveyRow> rows;
  for (const NamedImage& photo : listed) {
    const std::string key = FileNameOf(photo.path);
    const auto here = now.find(key);
    const auto there = before.find(key);
    if (here != now.end()) {
      rows.push_back(*here->second);
    } else if (there != before.end()) {
      rows.push_back(*there->second);
    }
  }
  return rows;
}

SurveyFiles::SurveyFiles(std::string folder) : folder_(std::move(folder)) {
  std::string error;
  switch (platform::LockForProcess(folder_ + kLockFile, &error)) {
    case platform::LockOutcome::kTaken:
      break;
    case platform::LockOutcome::kHeldByAnother:
      throw RunError(folder_ +
                     ": another crosswalk-inspect run is writing this survey; wait until it has "
                     "finished, then start again");
    case platform::LockOutcome::kFailed:
      throw RunError(folder_ + kLockFile + ": cannot lock the survey folder: " + error);
  }
  const std::string thumbs = folder_ + "thumbs";
  std::string cause;
  if (!platform::MakeRealFolder(thumbs, &cause)) {
    throw RunError(Say(kCannotMakeThumbs, {thumbs, cause}));
  }
  RecoverSurveyFolder(folder_);
}

SurveyFiles::~SurveyFiles() {
  if (committed_) return;
  for (const auto& [temporary, final_path] : staged_) platform::RemoveFileOrLink(temporary);
}

void SurveyFiles::KeepPrevious(const SurveyBasis& basis) {
  const std::string path = folder_ + kRowsFile;
  RowsFile file;
  std::string cause;
  switch (ReadRowsFile(path, &file, &cause)) {
    case RowsFileRead::kRead:
      break;
    case RowsFileRead::kMissing: {
      // No survey yet: nothing to keep. A survey without its rows cannot
      // keep its other rows.
      const bool survey_there = std::filesystem::exists(StatusOf(folder_ + kPageFile)) ||
                                std::filesystem::exists(StatusOf(folder_ + kCsvFile));
      if (!survey_there) return;
      throw RunError(path + ": missing, so the survey's other rows cannot be kept" +
                     AgainWithoutNames());
    }
    case RowsFileRead::kRefused:
      throw RunError(path + ": cannot be read (" + cause + ")" + AgainWithoutNames());
  }
  if (file.has_basis) {
    const std::string values = ValuesDiffer(file.basis, basis);
    if (!values.empty()) {
      throw RunError(path + ": the survey was measured with other tuning values (" + values + ")" +
                     AgainWithoutNames());
    }
    if (file.basis.templates != basis.templates) {
      throw RunError(path + ": the survey was measured with other templates" + AgainWithoutNames());
    }
  }
  previous_ = std::move(file.rows);
}

std::set<std::string> SurveyFiles::PicturesKept(const std::vector<NamedImage>& listed,
                                                const std::vector<std::size_t>& chosen) const {
  std::set<std::string> measured_now;
  for (const std::size_t i : chosen) measured_now.insert(FileNameOf(listed[i].path));
  std::set<std::string> still_listed;
  for (const NamedImage& photo : listed) still_listed.insert(FileNameOf(photo.path));
  std::set<std::string> pictures;
  for (const SurveyRow& r : previous_) {
    if (still_listed.count(r.source) != 0 && measured_now.count(r.source) == 0) {
      pictures.insert(r.picture);
    }
  }
  return pictures;
}

std::string SurveyFiles::Temporary(const std::string& subfolder, const char* ending) {
  return folder_ + subfolder + kTemporaryPrefix + std::to_string(platform::ProcessNumber()) + "-" +
         std::to_string(++counter_) + ending;
}

void SurveyFiles::Stage(const std::string& final_path, const std::string& bytes) {
  const std::string temporary = Temporary(FolderOf(final_path.substr(folder_.size())));
  std::string cause;
  if (!platform::WriteNewFile(temporary, bytes, &cause)) {
    throw RunError(Say(kCannotWriteFile, {final_path, cause}));
  }
  staged_.emplace_back(temporary, final_path);
}

bool SurveyFiles::AddPicture(const std::string& file, const cv::Mat& picture,
                             std::string* warning) {
  const std::string path = folder_ + file;
  std::vector<unsigned char> jpeg;
  if (picture.empty() || !cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 88})) {
    *warning = Say(kCannotEncodePicture, {path});
    return false;
  }
  const std::string temporary = Temporary("");
  std::string cause;
  if (!platform::WriteNewFile(temporary, std::string(jpeg.begin(), jpeg.end()), &cause)) {
    *warning = Say(kCannotWritePicture, {path, cause});
    return false;
  }
  staged_.emplace_back(temporary, path);
  std::vector<unsigned char> small;
  const std::string thumb = folder_ + ThumbnailPath(file);
  if (!ThumbnailJpeg(picture, &small)) {
    *warning = Say(kCannotMakeThumb, {thumb});
    return false;
  }
  const std::string thumb_temporary = Temporary("thumbs/");
  if (!platform::WriteNewFile(thumb_temporary, std::string(small.begin(), small.end()), &cause)) {
    *warning = Say(kCannotWriteThumb, {thumb, cause});
    return false;
  }
  staged_.emplace_back(thumb_temporary, thumb);
  return true;
}

void SurveyFiles::Commit(const std::vector<SurveyRow>& current,
                         const std::vector<NamedImage>& listed, const RunPaths& paths,
                         const SurveyBasis& basis, std::FILE* err) {
  const std::vector<SurveyRow> rows = MergeRows(current, previous_, listed);

  std::map<std::string, int> user_counts;
  const std::string counts_path = FolderOf(paths.config) + "counts.csv";
  std::string counts_text;
  platform::FileProblem problem;
  if (ReadSmallFile(counts_path, kCountsLimit, &counts_text, &problem)) {
    UserCounts counts = ParseUserCounts(counts_text, counts_path);
    AddUnknownNamesWarning(&counts, UnmatchedCountNames(rows, counts.counts), counts_path);
    for (const std::string& warning : counts.warnings) platform::WriteText(err, warning + "\n");
    user_counts = counts.counts;
  } else if (problem.kind != platform::FileProblemKind::kMissing) {
    const std::string cause = problem.kind == platform::FileProblemKind::kTooLarge
                                  ? "larger than " + std::to_string(kCountsLimit >> 20) + " MiB"
                                  : problem.cause;
    platform::WriteText(err, "warning: " + counts_path + ": cannot be read (" + cause +
                                 "); the page shows no counts of yours\n");
  }

  ReportCheck check;
  check.checked = true;
  check.report = paths.report;
  std::vector<std::string> report_lines;
  check.readable = ReadReportLines(paths.report, &report_lines);
  if (check.readable) check.differing = RowsDifferingFromReport(rows, report_lines);

  const std::size_t pictures = staged_.size();
  Stage(folder_ + kCsvFile, SurveyCsv(rows));
  Stage(folder_ + kGeoJsonFile, SurveyGeoJson(rows));
  Stage(folder_ + kRowsFile, RowsJson(rows, basis));
  Stage(folder_ + kPageFile, SurveyHtml(rows, user_counts, check));
  // The spreadsheet and the map layer go first, as a program may hold them
  // open (Excel on Windows refuses their replacement) and a refusal then
  // has changed nothing; the page goes last.
  std::vector<std::size_t> order = {pictures, pictures + 1};
  for (std::size_t i = 0; i < pictures; ++i) order.push_back(i);
  order.push_back(pictures + 2);
  order.push_back(pictures + 3);
  // A folder at a file's name would refuse its rename part way: refused
  // before anything moves.
  for (const auto& [temporary, final_path] : staged_) {
    if (std::filesystem::is_directory(StatusOf(final_path))) {
      throw RunError(Say(kCannotReplace, {final_path, Say(kFolderHasItsName)}));
    }
  }

  // The journal: once it is in place, the new survey counts, and a run
  // killed from here on is finished by the next one.
  nlohmann::json moves = nlohmann::json::array();
  for (const std::size_t i : order) {
    const auto& [temporary, final_path] = staged_[i];
    moves.push_back({text::UrlPath(temporary.substr(folder_.size())),
                     text::UrlPath(final_path.substr(folder_.size()))});
  }
  const std::string journal =
      folder_ + kTemporaryPrefix + std::to_string(platform::ProcessNumber()) + kJournalEnding;
  const std::string journal_temporary = Temporary("");
  std::string cause;
  if (!platform::WriteNewFile(journal_temporary, nlohmann::json({{"moves", moves}}).dump() + "\n",
                              &cause)) {
    platform::RemoveFileOrLink(journal_temporary);
    throw RunError(Say(kCannotWriteFile, {journal, cause}));
  }
  // Ctrl-C and the like are held back until every file is in place.
  const platform::DeferredStops hold;
  if (!platform::MoveIntoPlace(journal_temporary, journal, &cause)) {
    platform::RemoveFileOrLink(journal_temporary);
    throw RunError(Say(kCannotWriteFile, {journal, cause}));
  }
  struct Done {
    std::string final_path;
    std::string old;  // where the old file was set aside; empty when there was none
  };
  std::vector<Done> done;
  for (const std::size_t i : order) {
    const auto& [temporary, final_path] = staged_[i];
    Done step{final_path, ""};
    bool moved = true;
    if (std::filesystem::exists(StatusOf(final_path)) ||
        std::filesystem::is_symlink(StatusOf(final_path))) {
      step.old = Temporary(FolderOf(final_path.substr(folder_.size())), ".old");
      moved = platform::MoveIntoPlace(final_path, step.old, &cause);
    }
    if (moved) {
      moved = platform::MoveIntoPlace(temporary, final_path, &cause);
      if (!moved && !step.old.empty()) {
        std::string ignored;
        platform::MoveIntoPlace(step.old, final_path, &ignored);
      }
    }
    if (!moved) {
      // Every old file back in place, newest first; then the journal goes.
      for (auto it = done.rbegin(); it != done.rend(); ++it) {
        std::string ignored;
        if (it->old.empty()) {
          platform::RemoveFileOrLink(it->final_path);
        } else {
          platform::MoveIntoPlace(it->old, it->final_path, &ignored);
        }
      }
      platform::RemoveFileOrLink(journal);
      throw RunError(Say(kCannotReplace, {final_path, cause}));
    }
    done.push_back(std::move(step));
  }
  committed_ = true;
  platform::RemoveFileOrLink(journal);
  for (const Done& step : done) {
    if (!step.old.empty()) platform::RemoveFileOrLink(step.old);
  }
}

}  // namespace cw::survey
