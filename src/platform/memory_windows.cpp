// The memory query on Windows: GlobalMemoryStatusEx for the machine, and the
// memory limit of the job object the process runs in, if any (a container,
// a CI runner's job): the job's limit or the process's own, the smaller.
#include "platform/memory.h"

#include <windows.h>
// After windows.h.
#include <psapi.h>

#include <algorithm>

namespace cw {

MemoryInfo QueryMemory() {
  MemoryInfo info;
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (GlobalMemoryStatusEx(&status) != 0) {
    info.physical = status.ullTotalPhys;
    info.available = status.ullAvailPhys;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
  // A null handle asks about the job the calling process belongs to; a
  // process in no job gets no limit flags.
  if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof(job),
                                nullptr) != 0) {
    const DWORD flags = job.BasicLimitInformation.LimitFlags;
    if ((flags & JOB_OBJECT_LIMIT_JOB_MEMORY) != 0 && job.JobMemoryLimit > 0) {
      info.limit = job.JobMemoryLimit;
      info.limit_source = "job object memory limit";
    }
    if ((flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) != 0 && job.ProcessMemoryLimit > 0 &&
        (info.limit == 0 || job.ProcessMemoryLimit < info.limit)) {
      info.limit = job.ProcessMemoryLimit;
      info.limit_source = "job object process memory limit";
    }
  }
  return info;
}

}  // namespace cw

namespace cw {

std::uint64_t MemoryInUse(const MemoryInfo& /*memory*/) {
  // A job's memory limit holds the commit of its processes; the run is the
  // one process that matters in it.
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  if (K32GetProcessMemoryInfo(GetCurrentProcess(),
                              reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof(counters)) == 0) {
    return 0;
  }
  // The commit is PrivateUsage, and PagefileUsage holds the same on Windows;
  // Wine leaves the first 0. Where neither is kept, the working set.
  const std::uint64_t commit =
      std::max<std::uint64_t>(counters.PrivateUsage, counters.PagefileUsage);
  return commit != 0 ? commit : counters.WorkingSetSize;
}

void ReturnFreedMemory() { HeapCompact(GetProcessHeap(), 0); }

void TuneAllocatorForLargeImages() {}

}  // namespace cw
