#include "survey/survey_files.h"

#include "platform/files.h"
#include "platform/console.h"
#include "platform/output_file.h"
#include "survey/csv_writer.h"
#include "survey/geojson_writer.h"
#include "survey/page_writer.h"
#include "survey/rows_file.h"
#include "survey/thumbnails.h"
#include "survey/trace_row.h"
#include "survey/user_counts.h"

#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <map>
#include <system_error>

namespace cw::survey {
namespace {

// Temporary files begin so; a name of the survey never does (a photograph's
// name beginning with a dot is not listed).
constexpr const char* kTemporaryPrefix = ".cw-new-";

// The survey's files are small; the rows file of a large survey stays far
// below this.
constexpr std::uint64_t kReadLimit = std::uint64_t{256} << 20;

std::string Utf8Name(const std::filesystem::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

// Removes the temporary files an interrupted run left in `folder`.
void RemoveLeftovers(const std::string& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(platform::Utf8Path(folder), ec);
  if (ec) return;
  std::vector<std::string> stale;
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = Utf8Name(it->path());
    if (name.rfind(kTemporaryPrefix, 0) == 0) stale.push_back(folder + name);
  }
  for (const std::string& path : stale) platform::RemoveFileOrLink(path);
}

bool ReadSmallFile(const std::string& path, std::string* text) {
  std::vector<std::uint8_t> bytes;
  platform::FileProblem problem;
  if (!platform::ReadRegularFile(path, kReadLimit, &bytes, &problem)) return false;
  text->assign(bytes.begin(), bytes.end());
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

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
  const std::string thumbs = folder_ + "thumbs";
  std::string cause;
  if (!platform::MakeRealFolder(thumbs, &cause)) {
    throw RunError(thumbs + "/: cannot create the folder for the thumbnails: " + cause);
  }
  RemoveLeftovers(folder_);
  RemoveLeftovers(thumbs + "/");
}

SurveyFiles::~SurveyFiles() {
  if (committed_) return;
  for (const auto& [temporary, final_path] : staged_) platform::RemoveFileOrLink(temporary);
}

const std::vector<SurveyRow>& SurveyFiles::Previous() {
  if (!read_previous_) {
    read_previous_ = true;
    std::string text;
    if (ReadSmallFile(folder_ + kRowsFile, &text)) ParseRowsJson(text, &previous_);
  }
  return previous_;
}

std::set<std::string> SurveyFiles::PicturesKept(const std::vector<NamedImage>& listed,
                                                const std::vector<std::size_t>& chosen) {
  std::set<std::string> measured_now;
  for (const std::size_t i : chosen) measured_now.insert(FileNameOf(listed[i].path));
  std::set<std::string> still_listed;
  for (const NamedImage& photo : listed) still_listed.insert(FileNameOf(photo.path));
  std::set<std::string> pictures;
  for (const SurveyRow& r : Previous()) {
    if (still_listed.count(r.source) != 0 && measured_now.count(r.source) == 0) {
      pictures.insert(r.picture);
    }
  }
  return pictures;
}

std::string SurveyFiles::Temporary(const std::string& subfolder) {
  return folder_ + subfolder + kTemporaryPrefix + std::to_string(platform::ProcessNumber()) + "-" +
         std::to_string(++counter_) + ".tmp";
}

void SurveyFiles::Stage(const std::string& final_path, const std::string& bytes) {
  const std::string temporary = Temporary(FolderOf(final_path.substr(folder_.size())));
  std::string cause;
  if (!platform::WriteNewFile(temporary, bytes, &cause)) {
    throw RunError(final_path + ": cannot write the file: " + cause);
  }
  staged_.emplace_back(temporary, final_path);
}

bool SurveyFiles::AddPicture(const std::string& file, const cv::Mat& picture,
                             std::string* warning) {
  const std::string path = folder_ + file;
  std::vector<unsigned char> jpeg;
  if (picture.empty() || !cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 88})) {
    *warning = path + ": cannot encode the picture";
    return false;
  }
  const std::string temporary = Temporary("");
  std::string cause;
  if (!platform::WriteNewFile(temporary, std::string(jpeg.begin(), jpeg.end()), &cause)) {
    *warning = path + ": cannot write the picture: " + cause;
    return false;
  }
  staged_.emplace_back(temporary, path);
  std::vector<unsigned char> small;
  const std::string thumb = folder_ + ThumbnailPath(file);
  if (!ThumbnailJpeg(picture, &small)) {
    *warning = thumb + ": cannot make the thumbnail";
    return false;
  }
  const std::string thumb_temporary = Temporary("thumbs/");
  if (!platform::WriteNewFile(thumb_temporary, std::string(small.begin(), small.end()), &cause)) {
    *warning = thumb + ": cannot write the thumbnail: " + cause;
    return false;
  }
  staged_.emplace_back(thumb_temporary, thumb);
  return true;
}

bool SurveyFiles::AddPictureBytes(const std::string& file, const std::string& picture,
                                  const std::string& thumbnail, std::string* warning) {
  const std::string path = folder_ + file;
  const std::string temporary = Temporary("");
  std::string cause;
  if (!platform::WriteNewFile(temporary, picture, &cause)) {
    *warning = path + ": cannot write the picture: " + cause;
    return false;
  }
  staged_.emplace_back(temporary, path);
  const std::string thumb = folder_ + ThumbnailPath(file);
  const std::string thumb_temporary = Temporary("thumbs/");
  if (!platform::WriteNewFile(thumb_temporary, thumbnail, &cause)) {
    *warning = thumb + ": cannot write the thumbnail: " + cause;
    return false;
  }
  staged_.emplace_back(thumb_temporary, thumb);
  return true;
}

void SurveyFiles::Commit(const std::vector<SurveyRow>& current,
                         const std::vector<NamedImage>& listed, const RunPaths& paths,
                         std::FILE* err) {
  const std::vector<SurveyRow> rows = MergeRows(current, Previous(), listed);

  std::map<std::string, int> user_counts;
  const std::string counts_path = FolderOf(paths.config) + "counts.csv";
  std::string counts_text;
  if (ReadSmallFile(counts_path, &counts_text)) {
    const UserCounts counts = ParseUserCounts(counts_text, counts_path);
    for (const std::string& warning : counts.warnings) platform::WriteText(err, warning + "\n");
    user_counts = counts.counts;
  }
  CommitRows(rows, user_counts);
}

void SurveyFiles::CommitRows(const std::vector<SurveyRow>& rows,
                             const std::map<std::string, int>& user_counts) {
  const std::size_t pictures = staged_.size();
  Stage(folder_ + kCsvFile, SurveyCsv(rows));
  Stage(folder_ + kGeoJsonFile, SurveyGeoJson(rows));
  Stage(folder_ + kRowsFile, RowsJson(rows));
  Stage(folder_ + kPageFile, SurveyHtml(rows, user_counts));
  // Everything is written: now into place, with Ctrl-C and the like held
  // back until all are. The spreadsheet and the map layer go first, as a
  // program may hold them open (Excel on Windows refuses their replacement)
  // and a refusal then changes nothing; the page goes last.
  std::vector<std::size_t> order = {pictures, pictures + 1};
  for (std::size_t i = 0; i < pictures; ++i) order.push_back(i);
  order.push_back(pictures + 2);
  order.push_back(pictures + 3);
  const platform::DeferredStops hold;
  for (const std::size_t i : order) {
    const auto& [temporary, final_path] = staged_[i];
    std::string cause;
    if (!platform::MoveIntoPlace(temporary, final_path, &cause)) {
      throw RunError(final_path + ": cannot replace the file: " + cause);
    }
  }
  committed_ = true;
}

}  // namespace cw::survey
