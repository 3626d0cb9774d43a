#include "platform/report_file.h"
#include "platform/posix_write.h"
#include "text/utf8.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace cw::platform {

unsigned AnsiCodePage() { return 0; }

std::string ConvertToUtf8(unsigned, const std::string& bytes) { return bytes; }

bool ConvertFromUtf8(unsigned code_page, const std::string& utf8, std::string* out) {
  if (code_page == 0 || code_page == 65001) return text::MapCharacters(utf8, nullptr, out);
  const std::string name = "CP" + std::to_string(code_page);
  iconv_t cd = ::iconv_open(name.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    out->assign(utf8.size(), '?');
    return utf8.empty();
  }
  // One character at a time, so that each one the code page lacks is one
  // "?", as on Windows.
  const bool whole = text::MapCharacters(
      utf8,
      [cd](std::string_view character, std::string* text) {
        char in_buf[4];
        std::memcpy(in_buf, character.data(), character.size());
        char out_buf[16];
        char* in = in_buf;
        char* dst = out_buf;
        std::size_t in_left = character.size(), out_left = sizeof out_buf;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (::iconv(cd, &in, &in_left, &dst, &out_left) == static_cast<std::size_t>(-1) ||
            in_left != 0) {
          return false;
        }
        text->append(out_buf, static_cast<std::size_t>(dst - out_buf));
        return true;
      },
      out);
  ::iconv_close(cd);
  return whole;
}

namespace {

// Opens the report for writing (`flags` adds O_APPEND or O_RDWR), creating
// it when missing. Opening never waits: a FIFO, with a reader or without,
// is refused before a byte is written, and so is a socket or a folder. A
// character device is taken as it is (/dev/full, to try a full disk).
// -1 with the cause in *error.
int OpenForWriting(const std::string& path, int flags, std::string* error) {
  const int fd = ::open(path.c_str(), flags | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    *error = errno == ENXIO ? "not a regular file" : std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode))) {
    *error = "not a regular file";
    ::close(fd);
    return -1;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

}  // namespace

bool EmptyFile(const std::string& path, std::string* error) {
  const int fd = OpenForWriting(path, O_WRONLY, error);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
    *error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (::close(fd) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

bool AppendWhole(const std::string& path, const std::string& bytes, const std::string& first,
                 std::string* error) {
  const int fd = OpenForWriting(path, O_WRONLY | O_APPEND, error);
  if (fd < 0) return false;
  // Where the line starts, so that a line written in part can be taken back.
  struct stat before {};
  const bool have_size = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  const std::string data = have_size && before.st_size == 0 ? first + bytes : bytes;
  std::size_t done = 0;
  const int write_errno = WriteAll(fd, data, &done);
  if (write_errno != 0) {
    if (done > 0 && have_size && ::ftruncate(fd, before.st_size) != 0) {
      // Nothing more can be done; the failure is reported below.
    }
    ::close(fd);
    *error = std::strerror(write_errno);
    return false;
  }
  if (::close(fd) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

namespace {
// The descriptors that hold the process's locks, for ReleaseProcessLocks.
std::mutex& LockMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<int>& HeldLocks() {
  static std::vector<int> fds;
  return fds;
}
}  // namespace

LockOutcome LockForProcess(const std::string& path, std::string* error) {
  // O_CLOEXEC: a program this one starts does not inherit the lock. The
  // descriptor is closed only by ReleaseProcessLocks; otherwise the system
  // drops the lock when the process ends.
  const int fd = OpenForWriting(path, O_RDWR, error);
  if (fd < 0) return LockOutcome::kFailed;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      *error = "in use by another run";
      return LockOutcome::kHeldByAnother;
    }
    *error = std::strerror(err);
    return LockOutcome::kFailed;
  }
  const std::lock_guard<std::mutex> hold(LockMutex());
  HeldLocks().push_back(fd);
  return LockOutcome::kTaken;
}

void ReleaseProcessLocks() {
  const std::lock_guard<std::mutex> hold(LockMutex());
  for (const int fd : HeldLocks()) ::close(fd);
  HeldLocks().clear();
}

}  // namespace cw::platform
