// The batch: listing and reading the photographs of a folder, and the flow
// that takes them through a measurement and commits their outcomes.
//
// RunBatch reads each photograph at its turn, plans its memory and admits it
// by the run's memory budget before it is decoded; as many are measured at
// once as the budget holds (and one always, when none else is in flight),
// the buffer cache giving way first. A photograph whose memory ran out
// beside others is measured again once no other photograph is being
// measured, its matches one at a time. Outcomes are committed strictly in
// listing order, one at a time; a photograph that ends the run (a RunError
// from its measurement or from its commit) stops the commits there, so what
// was committed is always a prefix of the listing, each one whole.
#pragma once

#include "batch/memory_plan.h"
#include "memory/admission.h"
#include "memory/footprint.h"
#include "pipeline/pipeline.h"
#include "types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cw {

// Lists the photographs (or templates) of a folder, every file whose name
// ends in ".JPG" in any letter case, in listing order, with a loading display
// on standard error. With `decode` each file is read and decoded at once
// (templates); otherwise only its name and path are kept (photographs), and
// it is read at its turn in the batch.
std::vector<NamedImage> ReadFolder(const std::string& folder_path, bool decode);

// How RunBatch plans, admits and schedules. MachineBatchOptions gives the
// programs' own; tests put fakes in.
struct BatchOptions {
  // The memory budget photographs are admitted by.
  std::uint64_t budget = 0;
  // What the buffer cache lets the gate see and trim; empty: no cache.
  Reclaimable cache;
  // The memory the system has to give now, beyond what is in flight; empty:
  // the budget alone decides.
  std::function<std::uint64_t()> headroom;
  // The memory actually in use (the control group's count or the process's
  // resident size), held beside the model's bytes; empty: the model alone.
  MemoryInUseProbe in_use;
  // A photograph's share of the memory, planned once it is read. Empty: it
  // asks for nothing.
  std::function<PhotoMemory(const NamedImage& photo)> plan;
  // The most photographs on their way at once (read, measuring or waiting
  // for their commit); 0: from the number of cores.
  std::size_t tokens = 0;
  // Whether each photograph's trace (and its file's bytes) is kept for its
  // commit; otherwise both go as soon as it is measured.
  bool keep_traces = false;
};

// The options the programs run with: the budget, the headroom and the
// memory in use from the machine's memory (RunBudget, Headroom,
// InUseProbe), the installed buffer cache, and
// photographs planned by PlanPhotoMemory with the templates' sizes and the
// run's ceiling (RunCeiling); with `keep_traces`, the traces' memory too,
// and `drawing`'s bytes for what is drawn from each trace at its commit.
// With `spectra`, the templates' spectra it keeps for the run are held
// beside the cache's blocks, and given back after them, when the budget
// needs the room (SpectrumStore::ReclaimableWith), up to half the budget.
BatchOptions MachineBatchOptions(const std::vector<NamedImage>& templates, bool keep_traces,
                                 DrawingBytes drawing = {}, SpectrumStore* spectra = nullptr);

// Measures one photograph, read (its bytes or its read error filled in),
// with its share of the memory; fills *trace when it is given. Returns its
// outcome; throws RunError to end the run at this photograph. A
// std::bad_alloc it lets out is the photograph's memory running out.
using BatchMeasure =
    std::function<PhotoOutcome(const NamedImage& photo, PhotoMemory* memory, PhotoTrace* trace)>;

// Commits one photograph's outcome: `index` is its place in `inputs`;
// `photo` keeps its bytes and `trace` is given only with keep_traces. Throws
// RunError to end the run here.
using BatchCommit = std::function<void(std::size_t index, const NamedImage& photo,
                                       const PhotoOutcome& outcome, const PhotoTrace* trace)>;

// Runs the whole batch over `inputs` (photographs listed by ReadFolder, or
// with their bytes or pixels already there). Returns when every photograph
// is committed; rethrows the failure that ended the run early, after the
// photographs before it were committed.
void RunBatch(const std::vector<NamedImage>& inputs, const BatchMeasure& measure,
              const BatchCommit& commit, const BatchOptions& options);

}  // namespace cw
