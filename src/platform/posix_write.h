// Writing bytes whole to an open POSIX descriptor, for the report and the
// survey's files alike. Internal to platform/, POSIX builds only.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace cw::platform {

// Writes all of `bytes` to `fd`, going on after an interrupted call. Returns
// 0, or the errno of the failed write (ENOSPC for a write that takes no
// byte); *done is how many bytes were written either way.
inline int WriteAll(int fd, std::string_view bytes, std::size_t* done) {
  *done = 0;
  while (*done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + *done, bytes.size() - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    *done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace cw::platform
