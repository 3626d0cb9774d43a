#include "batch/photo_io.h"
#include "batch/messages.h"

#include "platform/files.h"
#include "report/report.h"

#include <filesystem>
#include <iterator>
#include <set>
#include <system_error>

namespace cw {

using namespace batch_messages;

std::vector<std::string> ListPhotoFiles(const std::string& folder_path) {
  return platform::ListPhotoFiles(folder_path);
}

SkippedEntries CountSkippedEntries(const std::string& folder_path, std::size_t keep) {
  namespace fs = std::filesystem;
  SkippedEntries skipped;
  // Without its final "/", so that a file named like the folder is seen as
  // a file rather than as missing.
  std::string bare = folder_path;
  while (bare.size() > 1 && (bare.back() == '/' || bare.back() == '\\')) bare.pop_back();
  const fs::path folder = platform::Utf8Path(bare.empty() ? "." : bare);
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (!fs::exists(status)) {
    skipped.folder = SkippedEntries::Folder::kMissing;
    return skipped;
  }
  if (!fs::is_directory(status)) {
    skipped.folder = SkippedEntries::Folder::kNotAFolder;
    return skipped;
  }
  fs::directory_iterator it(folder, ec);
  if (ec) {
    skipped.folder = SkippedEntries::Folder::kUnlistable;
    skipped.cause = ec.message();
    return skipped;
  }
  // The `keep` first names in name order, so the message does not hang on
  // the listing's order; a folder of a million files keeps only these.
  std::set<std::string> first;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::u8string u8 = it->path().filename().u8string();
    std::string name(u8.begin(), u8.end());
    if (platform::IsPhotoFileName(name)) continue;
    ++skipped.count;
    std::error_code dir_ec;
    if (it->is_directory(dir_ec)) name += "/";
    first.insert(std::move(name));
    if (first.size() > keep) first.erase(std::prev(first.end()));
  }
  skipped.first.assign(first.begin(), first.end());
  return skipped;
}

std::string NoPhotographWarning(const std::string& folder_path) {
  constexpr std::size_t kShown = 3;
  const SkippedEntries skipped = CountSkippedEntries(folder_path, kShown);
  std::string why;
  switch (skipped.folder) {
    case SkippedEntries::Folder::kMissing:
      why = Say(kMissing);
      break;
    case SkippedEntries::Folder::kNotAFolder:
      why = Say(kNotAFolder);
      break;
    case SkippedEntries::Folder::kUnlistable:
      why = Say(kUnlistable, {skipped.cause});
      break;
    case SkippedEntries::Folder::kListed:
      if (skipped.count == 0) {
        why = Say(kEmpty);
        break;
      }
      std::string names;
      for (std::size_t i = 0; i < skipped.first.size(); ++i) {
        if (i > 0) names += ", ";
        names += skipped.first[i];
      }
      if (skipped.count > skipped.first.size()) names += ", ...";
      why =
          Say(skipped.count == 1 ? kSkippedOne : kSkipped, {std::to_string(skipped.count), names});
      break;
  }
  // Names are written as the report writes them: a control character in
  // one must not break the console's line.
  return ReportName(Say(kNoPhotograph, {folder_path, why}));
}

bool ReadImageFile(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error) {
  platform::FileProblem problem;
  if (platform::ReadRegularFile(path, kMaxImageFileBytes, bytes, &problem)) return true;
  *error = problem.kind == platform::FileProblemKind::kTooLarge ? Say(kTooLarge)
                                                                : FileProblemCause(problem);
  return false;
}

}  // namespace cw
