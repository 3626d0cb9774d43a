// Listing a folder's photographs and reading a file whole, the same way on
// every platform. Paths and names are UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cw::platform {

// Why a file could not be read.
enum class FileProblemKind {
  kNone,
  kMissing,
  kNotRegular,  // a folder, a FIFO, a device or a socket
  kTooLarge,
  kNoPermission,
  kReadError,
};

struct FileProblem {
  FileProblemKind kind = FileProblemKind::kNone;
  std::string cause;  // in the user's words, e.g. "not a regular file"

  // Records the problem; false, so that a reader can `return problem->Fail(...)`.
  bool Fail(FileProblemKind k, std::string why) {
    kind = k;
    cause = std::move(why);
    return false;
  }
};

// True for a name that ends in ".JPG" in any letter case and does not begin
// with a dot. The listing applies it to every name the system gives, so
// that a name the system's own pattern matching lets through for another
// reason (on Windows "a.JPGX", through its 8.3 short name "A~1.JPG") is not
// taken.
bool IsPhotoFileName(std::string_view name);

// The names of a folder's photograph files (IsPhotoFileName), in the order
// the system lists them; not sorted. A missing or unlistable folder gives
// none. `folder` may end in "/" or not.
std::vector<std::string> ListPhotoFiles(const std::string& folder);

// Reads a whole regular file of at most `limit` bytes into *bytes. The file
// is opened without waiting (a FIFO without a writer does not block) and
// anything but a regular file is refused before a byte is read; a file
// larger than `limit`, or one that grows past it while being read, is
// refused too. Returns false with *problem set when it cannot be read.
bool ReadRegularFile(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>* bytes,
                     FileProblem* problem);

// The std::filesystem path of a UTF-8 path, for std::filesystem and the
// streams: on Windows a narrow path would be read in the ANSI code page,
// which loses every character it lacks; this one is wide.
std::filesystem::path Utf8Path(const std::string& utf8);

// True when `path` names an existing folder.
bool FolderExists(const std::string& path);

}  // namespace cw::platform
