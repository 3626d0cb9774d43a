#include "batch/photo_io.h"

#include "platform/files.h"

namespace cw {

std::vector<std::string> ListPhotoFiles(const std::string& folder_path) {
  return platform::ListPhotoFiles(folder_path);
}

std::string NameOf(const std::string& file_name) {
  std::string base = file_name;
  const auto slash = base.find_last_of('/');
  if (slash != std::string::npos) base = base.substr(slash + 1);
  const auto dot = base.find_last_of('.');
  if (dot != std::string::npos) base = base.substr(0, dot);
  return base;
}

bool ReadImageFile(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error) {
  platform::FileProblem problem;
  if (platform::ReadRegularFile(path, kMaxImageFileBytes, bytes, &problem)) return true;
  *error = problem.kind == platform::FileProblemKind::kTooLarge
               ? "larger than 1 GiB, more than any photograph"
               : problem.cause;
  return false;
}

}  // namespace cw
