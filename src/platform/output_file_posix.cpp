#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cw::platform {

bool WriteNewFile(const std::string& path, std::string_view bytes, std::string* cause) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    *cause = std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // A full disk may only show when the data reach it.
  if (err == 0 && ::fsync(fd) != 0 && errno != EINVAL) err = errno;
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err != 0) {
    ::unlink(path.c_str());
    *cause = std::strerror(err);
    return false;
  }
  return true;
}

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string* cause) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    *cause = std::strerror(errno);
    return false;
  }
  return true;
}

void RemoveFileOrLink(const std::string& path) { ::unlink(path.c_str()); }

bool MakeRealFolder(const std::string& path, std::string* cause) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    if (::unlink(path.c_str()) != 0) {
      *cause = std::strerror(errno);
      return false;
    }
  }
  if (::mkdir(path.c_str(), 0755) != 0) {
    *cause = std::strerror(errno);
    return false;
  }
  return true;
}

std::size_t LongestOutputName() { return 255; }

unsigned long ProcessNumber() { return static_cast<unsigned long>(::getpid()); }

}  // namespace cw::platform
