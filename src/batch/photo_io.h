// Reading photograph and template files: the folder listing, the name of a
// file, and reading a file whole within a size no photograph exceeds. The
// bytes are decoded by the decode module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cw {

// No photograph or template is larger than this (a 200-megapixel phone
// photograph is a few tens of megabytes): a larger file is refused without
// a byte of it being read.
inline constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t{1} << 30;

// Lists the entries of a folder whose names end in ".JPG" in any letter case
// and do not begin with a dot, in the order the directory listing returns
// them (not sorted). A missing or unlistable folder gives no entries.
std::vector<std::string> ListPhotoFiles(const std::string& folder_path);

// What a folder holds that ListPhotoFiles does not take (every entry but
// "." and ".."), for the warning when a photo folder gives no photograph.
struct SkippedEntries {
  enum class Folder { kListed, kMissing, kNotAFolder, kUnlistable };
  Folder folder = Folder::kListed;
  std::string cause;               // why a folder could not be listed
  std::uint64_t count = 0;         // entries skipped
  std::vector<std::string> first;  // the first few names in name order; a folder's ends in "/"
};
SkippedEntries CountSkippedEntries(const std::string& folder_path, std::size_t keep);

// The one-line warning for a photo folder that gives no photograph: the
// folder, why (missing, empty, or how many entries were skipped and the
// first of their names) and that only .JPG files are measured.
std::string NoPhotographWarning(const std::string& folder_path);

// Reads a whole image file of at most kMaxImageFileBytes. Opening never
// waits (a FIFO), and what is not a regular file (a folder, a FIFO, a
// device) is refused before anything is read. Returns false with the cause
// in the user's words in *error: "not a regular file", "no such file",
// "permission denied", "larger than 1 GiB, more than any photograph", or the
// system's message for a read error.
bool ReadImageFile(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error);

}  // namespace cw
