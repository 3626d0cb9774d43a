#include "memory/budget.h"

#include <algorithm>

namespace cw {

std::uint64_t RunCeiling(const MemoryInfo& memory) {
  std::uint64_t usable = memory.physical;
  if (memory.limit != 0) usable = usable != 0 ? std::min(usable, memory.limit) : memory.limit;
  if (usable == 0) usable = std::uint64_t{4} << 30;  // nothing known: a small machine
  return usable;
}

std::uint64_t RunBudget(const MemoryInfo& memory) {
  const std::uint64_t usable = RunCeiling(memory);
  const std::uint64_t margin = (std::uint64_t{384} << 20) + usable / 16;
  // Below the margin the budget is nil: one photograph at a time.
  return usable > margin ? usable - margin : 0;
}

std::optional<std::uint64_t> Headroom(const MemoryInfo& memory) {
  if (memory.available == 0) return std::nullopt;
  const std::uint64_t margin = std::uint64_t{256} << 20;
  return memory.available > margin ? memory.available - margin : 0;
}

std::uint64_t InUseLimit(const MemoryInfo& memory) {
  const std::uint64_t usable = RunCeiling(memory);
  const std::uint64_t margin = (std::uint64_t{128} << 20) + usable / 16;
  return usable > margin ? usable - margin : 0;
}

MemoryInUseProbe InUseProbe(const MemoryInfo& memory) {
  MemoryInUseProbe probe;
  if (MemoryInUse(memory) == 0) return probe;
  probe.used = [memory] { return MemoryInUse(memory); };
  probe.limit = InUseLimit(memory);
  probe.give_back = [] { ReturnFreedMemory(); };
  return probe;
}

}  // namespace cw
