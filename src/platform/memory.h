// How much memory the machine gives this process: the physical memory, what
// is available right now, and the limit of the process's control group
// (Linux) or job object (Windows) when there is one. The text parsing of
// the Linux files is kept in pure functions so that it can be tested on
// any machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cw {

struct MemoryInfo {
  std::uint64_t physical = 0;   // installed memory, 0 when unknown
  std::uint64_t available = 0;  // free for use now (page cache counted free), 0 when unknown
  std::uint64_t limit = 0;      // control-group or job-object limit, 0 when there is none
  std::string limit_source;     // where the limit was read, e.g. "/sys/fs/cgroup/x/memory.max"
};

MemoryInfo QueryMemory();

// What the system counts against this process's memory right now: on
// Linux, the usage of the control group whose limit QueryMemory found less
// the page cache the kernel can drop at once (its inactive file pages), or
// the process's resident size when there is no group limit; on Windows, the
// process's commit (its private bytes), which a job object's limit holds.
// 0 when it cannot be read.
std::uint64_t MemoryInUse(const MemoryInfo& memory);

// Gives the allocator's freed memory back to the system (glibc keeps the
// freed pages of its heaps for reuse; they still count as in use).
void ReturnFreedMemory();

// Sets the allocator up for a long run of large images, once at start:
// blocks of 1 MiB and more are mapped apart and go back to the system when
// freed, and freed memory at the top of a heap is given back past 4 MiB.
// glibc otherwise raises both thresholds as blocks are freed, after which a
// freed image stays in the heap of the thread that freed it, counted
// against the run, for as long as the program runs. Nothing on Windows.
void TuneAllocatorForLargeImages();

// A field of a control group's memory.stat ("inactive_file",
// "total_inactive_file"), in bytes.
std::optional<std::uint64_t> ParseMemoryStatField(std::string_view stat, std::string_view field);

// The resident size in bytes from /proc/self/statm's text and the page
// size.
std::optional<std::uint64_t> ParseStatmResident(std::string_view statm, std::uint64_t page_size);

// The value of a control group's limit file: cgroup v2 "memory.max" holds a
// byte count or "max"; cgroup v1 "memory.limit_in_bytes" holds a byte count,
// a huge one (near 2^63, rounded to a page) when there is no limit. Gives
// no value for "max", for a count of 2^62 or more, and for text that is not
// a count.
std::optional<std::uint64_t> ParseCgroupLimit(std::string_view text);

// A field of /proc/meminfo ("MemTotal", "MemAvailable"), in bytes.
std::optional<std::uint64_t> ParseMeminfoField(std::string_view meminfo, std::string_view field);

// The control group of the process for the memory controller, from
// /proc/self/cgroup: the cgroup v1 line naming "memory" among its
// controllers, else the cgroup v2 line "0::path". `v2` tells which was found.
struct CgroupOfProcess {
  std::string path;  // e.g. "/user.slice/session-1.scope"
  bool v2 = false;
};
std::optional<CgroupOfProcess> ParseProcSelfCgroup(std::string_view text);

// Where the hierarchy holding that group is mounted, from
// /proc/self/mountinfo: a "cgroup2" mount for v2, a "cgroup" mount with the
// "memory" option for v1. `root` is the mount's root inside the hierarchy
// (not "/" inside a container that sees only its own part).
struct CgroupMount {
  std::string mount_point;  // e.g. "/sys/fs/cgroup"
  std::string root;         // e.g. "/"
};
std::optional<CgroupMount> ParseCgroupMount(std::string_view mountinfo, bool v2);

// The folder of the group in the file system: the mount point joined with
// the group's path less the mount's root. No value when the group lies
// outside the mount's root.
std::optional<std::string> CgroupFolder(const CgroupMount& mount, const std::string& group_path);

}  // namespace cw
