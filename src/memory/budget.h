// The memory budget of a run, found without asking the user: the smaller of
// the machine's memory and the limit of its control group or job object,
// less a margin. The margin (384 MiB and a sixteenth of that smaller
// figure) is for what the model of a photograph does not count: the
// program itself, its libraries and threads, the templates, the allocator's
// fragmentation, the page cache of the files being read.
//
// Other programs use the machine too, and what they leave changes while a
// run goes on: the headroom is what may be taken now beyond the run's own,
// the memory available at this moment less 256 MiB. A photograph starts
// only when it fits both the budget and the headroom (one always goes ahead
// when none else is in flight).
//
// What the limit's holder counts is not the model: measured against a
// control group's count, a photograph of 12 MP with three templates held
// 2.0 to 2.7 GB where the model gives it 0.85 (matches one at a time) to
// 2.07 GB (all three at once). The difference was memory the run kept but
// no longer used: the buffer cache's blocks freed inside the photograph (a
// match's transform buffers beside its integral images, the integral
// images beside the conditioning, score maps of other sizes), and glibc's
// heaps, which keep freed blocks once its thresholds have risen. The cache
// now keeps only the budget's free room (the gate tells it), large blocks
// go back to the system when freed (TuneAllocatorForLargeImages), and the
// gate holds the memory actually in use as well (InUseProbe), so that
// whatever else the model misses slows the batch instead of passing the
// limit. Inside 1 GiB the same photograph then peaks at 0.71 GB.
#pragma once

#include "memory/admission.h"
#include "platform/memory.h"

#include <cstdint>
#include <optional>

namespace cw {

std::uint64_t RunBudget(const MemoryInfo& memory);

// The most a run could ever have: the smaller of the machine's memory and
// the limit, with no margin (4 GiB when neither is known). A photograph that
// needs more than this, even alone, is not measured.
std::uint64_t RunCeiling(const MemoryInfo& memory);

// No value when the available memory is not known.
std::optional<std::uint64_t> Headroom(const MemoryInfo& memory);

// What the memory actually in use (the control group's count, else the
// process's resident size; the commit on Windows) may reach before a
// photograph beside others waits: the ceiling less 128 MiB and a sixteenth,
// for what photographs admitted a moment ago have yet to take beyond their
// model.
std::uint64_t InUseLimit(const MemoryInfo& memory);

// The gate's probe of the memory in use for this run: MemoryInUse against
// InUseLimit, freed memory given back to the system before it is read
// again. No probe (an empty `used`) when the memory in use cannot be read.
MemoryInUseProbe InUseProbe(const MemoryInfo& memory);

}  // namespace cw
