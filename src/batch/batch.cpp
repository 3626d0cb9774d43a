#include "batch/batch.h"

#include "batch/memory_plan.h"
#include "batch/photo_io.h"
#include "config/run_paths.h"
#include "console/progress.h"
#include "decode/decode.h"
#include "locate/cross_corr.h"
#include "memory/budget.h"
#include "memory/buffer_cache.h"
#include "platform/memory.h"

#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace cw {

std::vector<NamedImage> ReadFolder(const std::string& folder_path, bool decode) {
  const std::vector<std::string> files = ListPhotoFiles(folder_path);
  ProgressDisplay display(stderr, static_cast<long>(files.size()), "", IsTerminal(stderr));
  std::vector<NamedImage> result;
  result.reserve(files.size());
  for (const std::string& file : files) {
    NamedImage item;
    item.name = NameOf(file);
    item.path = folder_path + file;
    // Photographs are only listed here; each is read at its turn.
    if (decode && ReadImageFile(item.path, &item.bytes, &item.read_error)) {
      DecodedImage decoded = DecodeImage(item.bytes);
      item.image = decoded.image;
      if (!decoded.ok()) item.read_error = decoded.error;
      item.bytes.clear();
      item.bytes.shrink_to_fit();
    }
    result.push_back(std::move(item));
    display.Advance();
  }
  display.Close();
  return result;
}

BatchOptions MachineBatchOptions(const std::vector<NamedImage>& templates, bool keep_traces,
                                 DrawingBytes drawing, SpectrumStore* spectra) {
  BatchOptions options;
  const MemoryInfo memory = QueryMemory();
  options.budget = RunBudget(memory);
  // The buffer cache's blocks count against the budget and are given back
  // first.
  options.cache = ReclaimableOf(BufferCache::Installed());
  if (spectra != nullptr) {
    spectra->SetLimit(options.budget / 2);
    options.cache = spectra->ReclaimableWith(options.cache);
  }
  if (Headroom(memory)) options.headroom = [] { return Headroom(QueryMemory()).value_or(0); };
  options.in_use = InUseProbe(memory);
  const std::uint64_t ceiling = RunCeiling(memory);
  std::vector<ImageSize> sizes;
  for (const NamedImage& t : templates) sizes.push_back({t.image.cols, t.image.rows});
  options.plan = [sizes, ceiling, keep_traces, drawing](const NamedImage& photo) {
    return PlanPhotoMemory(photo, sizes, ceiling, keep_traces, drawing);
  };
  options.keep_traces = keep_traces;
  return options;
}

namespace {

// One photograph on its way through the batch: its bytes, read at its
// turn, its share of the memory budget, and what its measurement gave.
struct PhotoJob {
  std::size_t index = 0;
  NamedImage photo;
  PhotoMemory memory;
  std::unique_ptr<PhotoTrace> trace;
  PhotoOutcome outcome;
  std::exception_ptr failure;
  bool measured = false;
};
using Job = std::shared_ptr<PhotoJob>;

// Who is being measured now. A photograph measured again alone waits until
// no other photograph is being measured, and none starts until it is done;
// photographs admitted meanwhile wait at their start, holding their
// admission. Photographs measured and waiting for their commit do not
// count: they only keep what they hold.
class MeasuringCount {
 public:
  void Begin() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waiting_alone_ == 0 && !alone_; });
    ++measuring_;
  }
  void End() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      --measuring_;
    }
    changed_.notify_all();
  }
  // From being measured beside others to being measured alone.
  void BeginAlone() {
    std::unique_lock<std::mutex> lock(mutex_);
    --measuring_;
    ++waiting_alone_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return measuring_ == 0 && !alone_; });
    --waiting_alone_;
    alone_ = true;
  }
  void EndAlone() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      alone_ = false;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int measuring_ = 0;
  int waiting_alone_ = 0;
  bool alone_ = false;
};

// One measurement of the photograph; memory running out in it is its
// outcome, not the run's end.
PhotoOutcome MeasureOnce(const BatchMeasure& measure, PhotoJob& job) {
  if (job.trace != nullptr) *job.trace = PhotoTrace();
  try {
    return measure(job.photo, &job.memory, job.trace.get());
  } catch (const std::bad_alloc&) {
    return OutOfMemoryOutcome(job.photo);
  }
}

}  // namespace

void RunBatch(const std::vector<NamedImage>& inputs, const BatchMeasure& measure,
              const BatchCommit& commit, const BatchOptions& options) {
  AdmissionGate gate(options.budget, options.cache, options.headroom, options.in_use);
  MeasuringCount measuring;

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t tokens =
      options.tokens > 0 ? options.tokens : std::clamp<std::size_t>(cores, 2, 32);
  std::atomic<bool> stop{false};
  std::size_t next = 0;
  std::exception_ptr fatal;

  tbb::parallel_pipeline(
      tokens,
      tbb::make_filter<void,
                       Job>(tbb::filter_mode::serial_in_order, [&](tbb::flow_control& fc) -> Job {
        if (next >= inputs.size() || stop.load()) {
          fc.stop();
          return nullptr;
        }
        auto job = std::make_shared<PhotoJob>();
        job->index = next++;
        NamedImage& photo = job->photo;
        photo = inputs[job->index];
        if (photo.read_error.empty() && photo.bytes.empty() && photo.image.empty()) {
          ReadImageFile(photo.path, &photo.bytes, &photo.read_error);
        }
        if (options.plan) job->memory = options.plan(photo);
        // A photograph refused by its size, or whose file could not be
        // read, asks for nothing.
        const std::uint64_t need = job->memory.base_bytes + job->memory.match_bytes;
        if (need > 0) job->memory.admission = Admission(&gate, need);
        if (options.keep_traces) job->trace = std::make_unique<PhotoTrace>();
        return job;
      }) & tbb::make_filter<Job, Job>(tbb::filter_mode::parallel, [&](Job job) -> Job {
        if (stop.load()) return job;
        // Isolated: a thread waiting inside this photograph's
        // matches takes no other photograph's work, which could wait
        // for this one.
        tbb::this_task_arena::isolate([&] {
          bool alone = false;
          measuring.Begin();
          try {
            job->outcome = MeasureOnce(measure, *job);
            if (RetryAlone(job->outcome, job->memory.alone, job->memory.admission.HadCompany())) {
              // Memory ran out beside other photographs: this one is
              // measured again once they are done, alone, its
              // matches one at a time, the cache emptied first.
              job->memory.admission.ShrinkTo(job->memory.base_bytes + job->memory.match_bytes);
              measuring.BeginAlone();
              alone = true;
              job->memory.alone = true;
              if (options.cache.trim_to) options.cache.trim_to(0);
              job->outcome = MeasureOnce(measure, *job);
            }
          } catch (...) {
            job->failure = std::current_exception();
          }
          if (alone) {
            measuring.EndAlone();
          } else {
            measuring.End();
          }
        });
        job->measured = true;
        // What waits for the commit keeps only what it needs.
        if (!options.keep_traces) {
          job->photo.bytes.clear();
          job->photo.bytes.shrink_to_fit();
        }
        if (job->memory.kept_bytes == 0) {
          job->memory.admission = Admission();
        } else {
          job->memory.admission.ShrinkTo(job->memory.kept_bytes);
        }
        return job;
      }) & tbb::make_filter<Job, void>(tbb::filter_mode::serial_in_order, [&](Job job) {
        // After a failure nothing more is committed; what each job holds
        // goes with it here.
        if (fatal || !job->measured) return;
        if (job->failure) {
          fatal = job->failure;
          stop.store(true);
          return;
        }
        try {
          commit(job->index, job->photo, job->outcome, job->trace.get());
        } catch (...) {
          fatal = std::current_exception();
          stop.store(true);
        }
        // The cache keeps what the next photographs take again, not every
        // size the batch has seen.
        if (options.cache.age) options.cache.age();
      }));
  if (fatal) std::rethrow_exception(fatal);
}

}  // namespace cw
