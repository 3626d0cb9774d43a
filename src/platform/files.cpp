#include "platform/files.h"

#include "platform/files_internal.h"

namespace cw::platform {

bool IsPhotoFileName(std::string_view name) {
  static constexpr std::string_view kExt = ".jpg";
  if (name.size() < kExt.size() || name.front() == '.') return false;
  const std::string_view tail = name.substr(name.size() - kExt.size());
  for (std::size_t i = 0; i < kExt.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExt[i]) return false;
  }
  return true;
}

std::filesystem::path Utf8Path(const std::string& utf8) {
  // POSIX keeps the bytes as they are; Windows reads them as UTF-8.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

bool ReadWithin(std::uint64_t size, std::uint64_t limit, const ReadSome& read,
                std::vector<std::uint8_t>* bytes, FileProblem* problem) {
  const std::string too_large = "larger than " + std::to_string(limit) + " bytes";
  if (size > limit) return problem->Fail(FileProblemKind::kTooLarge, too_large);
  bytes->resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  for (;;) {
    if (done == bytes->size()) {
      // The file may have grown since its size was taken: read on in steps,
      // up to the limit and one byte past it.
      if (done > limit) break;
      const std::uint64_t left = limit - done;
      bytes->resize(done + (left >= 65535 ? 65536 : static_cast<std::size_t>(left) + 1));
    }
    std::string error;
    const std::int64_t n = read(bytes->data() + done, bytes->size() - done, &error);
    if (n < 0) {
      bytes->clear();
      return problem->Fail(FileProblemKind::kReadError, error);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes->resize(done);
  if (done > limit) {
    bytes->clear();
    return problem->Fail(FileProblemKind::kTooLarge, too_large);
  }
  return true;
}

}  // namespace cw::platform
