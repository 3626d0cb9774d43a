// Writing a program's output files so that a fault never leaves one half
// written and a planted link is never written through: each new file is
// created under a name of its own that must not exist yet (a link there is
// not followed), written whole, then renamed over the old file, which
// replaces the name itself (a link at that name, never its target). Paths
// are UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cw::platform {

// Creates `path`, which must not exist yet (not even as a link), writes
// `bytes` into it and flushes it to the disk. On failure the partial file is
// removed and *cause says why ("No space left on device").
bool WriteNewFile(const std::string& path, std::string_view bytes, std::string* cause);

// Renames the file `from` to `to` in the same folder, replacing whatever
// file or link is at `to` (the link itself, never what it points at). (Not
// called ReplaceFile: windows.h takes that name for a macro.)
bool MoveIntoPlace(const std::string& from, const std::string& to, std::string* cause);

// Removes the file or link at `path` (never what a link points at); a
// missing one is no error.
void RemoveFileOrLink(const std::string& path);

// Makes `path` a real folder: when a link or a file stands at that name, it
// is removed first (never what a link points at), so that nothing written
// into the folder lands elsewhere. An existing real folder is kept.
bool MakeRealFolder(const std::string& path, std::string* cause);

// The longest file name, in bytes of UTF-8, that the program gives a file
// it writes: 255 on Linux (the file system's limit); on Windows less, so
// that the whole path stays within the classic 260-character limit for an
// output folder of up to about 90 characters.
std::size_t LongestOutputName();

// While one lives, a request to stop (Ctrl-C, SIGTERM, SIGHUP) waits, and
// takes effect when it ends: for the few renames that put a finished set of
// files in place, so that the set is either all old or all new. (A kill
// cannot wait. One at a time. On Windows it does nothing.)
class DeferredStops {
 public:
  DeferredStops();
  ~DeferredStops();
  DeferredStops(const DeferredStops&) = delete;
  DeferredStops& operator=(const DeferredStops&) = delete;
};

// A number for this process, for naming its temporary files apart from
// those of another run.
unsigned long ProcessNumber();

}  // namespace cw::platform
