#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace cw::platform {

namespace {
int FdOf(Stream stream) { return stream == Stream::kOut ? STDOUT_FILENO : STDERR_FILENO; }
}  // namespace

bool IsTerminal(Stream stream) { return ::isatty(FdOf(stream)) == 1; }

bool WriteText(Stream stream, std::string_view utf8) {
  std::fflush(stream == Stream::kOut ? stdout : stderr);
  const int fd = FdOf(stream);
  std::size_t done = 0;
  while (done < utf8.size()) {
    const ssize_t n = ::write(fd, utf8.data() + done, utf8.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A terminal outlives the programs run in it.
void WaitBeforeClosingIfAlone() {}

}  // namespace cw::platform
