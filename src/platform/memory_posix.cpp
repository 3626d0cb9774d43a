// The memory query on Linux: /proc/meminfo for the machine, and the memory
// limit of the process's control group and of every group above it (a
// group cannot use more than any of its ancestors allows), found through
// /proc/self/cgroup and the hierarchy's mount in /proc/self/mountinfo.
#include "platform/memory.h"

#include <malloc.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace cw {

namespace {

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void TakeGroupLimits(MemoryInfo* info) {
  const std::optional<CgroupOfProcess> group =
      ParseProcSelfCgroup(ReadSmallFile("/proc/self/cgroup"));
  if (!group) return;
  const std::optional<CgroupMount> mount =
      ParseCgroupMount(ReadSmallFile("/proc/self/mountinfo"), group->v2);
  if (!mount) return;
  const std::optional<std::string> start = CgroupFolder(*mount, group->path);
  if (!start) return;
  const char* const file = group->v2 ? "/memory.max" : "/memory.limit_in_bytes";
  std::string folder = *start;
  while (true) {
    const std::string path = folder + file;
    const std::optional<std::uint64_t> limit = ParseCgroupLimit(ReadSmallFile(path));
    if (limit && (info->limit == 0 || *limit < info->limit)) {
      info->limit = *limit;
      info->limit_source = path;
    }
    if (folder.size() <= mount->mount_point.size()) break;
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash < mount->mount_point.size()) break;
    folder.resize(slash);
  }
}

}  // namespace

std::uint64_t MemoryInUse(const MemoryInfo& memory) {
  // The limit was found in "<folder>/memory.max" (v2) or
  // "<folder>/memory.limit_in_bytes" (v1): the usage is read beside it.
  const std::string& source = memory.limit_source;
  const std::size_t slash = source.rfind('/');
  if (memory.limit != 0 && slash != std::string::npos) {
    const std::string folder = source.substr(0, slash);
    const bool v2 = source.compare(slash + 1, std::string::npos, "memory.max") == 0;
    const std::optional<std::uint64_t> usage = ParseCgroupLimit(
        ReadSmallFile(folder + (v2 ? "/memory.current" : "/memory.usage_in_bytes")));
    if (usage) {
      const std::uint64_t droppable =
          ParseMemoryStatField(ReadSmallFile(folder + "/memory.stat"),
                               v2 ? "inactive_file" : "total_inactive_file")
              .value_or(0);
      return *usage > droppable ? *usage - droppable : 0;
    }
  }
  const long page_size = ::sysconf(_SC_PAGESIZE);
  return ParseStatmResident(ReadSmallFile("/proc/self/statm"),
                            page_size > 0 ? static_cast<std::uint64_t>(page_size) : 4096)
      .value_or(0);
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

void TuneAllocatorForLargeImages() {
#if defined(__GLIBC__)
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 4 << 20);
#endif
}

MemoryInfo QueryMemory() {
  MemoryInfo info;
  const std::string meminfo = ReadSmallFile("/proc/meminfo");
  info.physical = ParseMeminfoField(meminfo, "MemTotal").value_or(0);
  info.available = ParseMeminfoField(meminfo, "MemAvailable").value_or(0);
  if (info.physical == 0) {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0) {
      info.physical = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
    }
  }
  TakeGroupLimits(&info);
  return info;
}

}  // namespace cw
