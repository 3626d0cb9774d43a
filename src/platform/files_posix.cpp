#include "platform/files.h"
#include "platform/files_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cw::platform {

namespace {

bool FailOpen(FileProblem* problem, int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return problem->Fail(FileProblemKind::kMissing, "no such file");
    case EACCES:
    case EPERM:
      return problem->Fail(FileProblemKind::kNoPermission, "permission denied");
    case ENXIO:  // a socket, or a device without its driver
      return problem->Fail(FileProblemKind::kNotRegular, "not a regular file");
    default:
      return problem->Fail(FileProblemKind::kReadError, std::strerror(err));
  }
}

}  // namespace

std::vector<std::string> ListPhotoFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    if (IsPhotoFileName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

bool ReadRegularFile(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>* bytes,
                     FileProblem* problem) {
  bytes->clear();
  *problem = FileProblem{};
  // O_NONBLOCK: opening a FIFO does not wait for a writer; O_NOCTTY: a
  // terminal does not become ours.
  const Owned fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY), -1,
                 [](int f) { ::close(f); });
  if (fd.get() < 0) return FailOpen(problem, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return FailOpen(problem, errno);
  if (!S_ISREG(st.st_mode))
    return problem->Fail(FileProblemKind::kNotRegular, "not a regular file");
  return ReadWithin(
      static_cast<std::uint64_t>(st.st_size), limit,
      [&fd](std::uint8_t* into, std::size_t n, std::string* error) -> std::int64_t {
        for (;;) {
          const ssize_t got = ::read(fd.get(), into, n);
          if (got >= 0) return got;
          if (errno == EINTR) continue;
          *error = std::strerror(errno);
          return -1;
        }
      },
      bytes, problem);
}

bool FolderExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace cw::platform
