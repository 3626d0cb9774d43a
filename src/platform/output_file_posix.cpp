#include "platform/output_file.h"

#include "platform/posix_write.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>

namespace cw::platform {

bool WriteNewFile(const std::string& path, std::string_view bytes, std::string* cause) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    *cause = std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  int err = WriteAll(fd, bytes, &done);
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

namespace {

constexpr int kStops[] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t g_stop_asked = 0;
struct sigaction g_saved[3];  // the actions in force before

extern "C" void RememberStop(int signal_number) { g_stop_asked = signal_number; }

}  // namespace

// The handlers are the process's, so the request is caught on whichever
// thread it lands; it is raised again, with the actions as they were, at
// the end.
DeferredStops::DeferredStops() {
  g_stop_asked = 0;
  struct sigaction remember {};
  remember.sa_handler = RememberStop;
  sigemptyset(&remember.sa_mask);
  for (int i = 0; i < 3; ++i) ::sigaction(kStops[i], &remember, &g_saved[i]);
}

DeferredStops::~DeferredStops() {
  for (int i = 0; i < 3; ++i) ::sigaction(kStops[i], &g_saved[i], nullptr);
  if (g_stop_asked != 0) ::raise(g_stop_asked);
}

std::size_t LongestOutputName() { return 255; }

unsigned long ProcessNumber() { return static_cast<unsigned long>(::getpid()); }

}  // namespace cw::platform
