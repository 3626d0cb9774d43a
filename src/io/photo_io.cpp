#include "io/photo_io.h"

#include <opencv2/imgcodecs.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cw {

namespace {

bool EndsWithJpgAnyCase(const std::string& name) {
  if (name.size() < 4) return false;
  static constexpr char kExt[] = ".jpg";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = name[name.size() - 4 + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExt[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> ListPhotoFiles(const std::string& folder_path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder_path.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    if (!EndsWithJpgAnyCase(name)) continue;
    names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

std::string NameOf(const std::string& file_name) {
  std::string base = file_name;
  const auto slash = base.find_last_of('/');
  if (slash != std::string::npos) base = base.substr(slash + 1);
  const auto dot = base.find_last_of('.');
  if (dot != std::string::npos) base = base.substr(0, dot);
  return base;
}

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      ::close(fd);
      *error = "it is a directory";
      return false;
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0) bytes->reserve(static_cast<std::size_t>(st.st_size));
  }
  std::uint8_t chunk[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof(chunk));
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = std::strerror(errno);
      ::close(fd);
      bytes->clear();
      return false;
    }
    if (n == 0) break;
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  ::close(fd);
  return true;
}

cv::Mat DecodeBytes(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return cv::Mat();
  try {
    return cv::imdecode(cv::Mat(1, static_cast<int>(bytes.size()), CV_8U,
                                const_cast<std::uint8_t*>(bytes.data())),
                        cv::IMREAD_COLOR);
  } catch (const cv::Exception&) {
    return cv::Mat();
  }
}

}  // namespace cw
