// The batch flow with fakes instead of photographs: a measure that takes
// what it is told of a small fake machine (std::bad_alloc beyond it) and
// finishes in the order a test sets with events, a tiny budget, a fake
// buffer cache. No test sleeps: every ordering is an event one photograph
// waits for; the waits time out only so that a broken flow fails instead of
// hanging.
#include "batch/batch.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace cw {
namespace {

constexpr auto kPatience = std::chrono::seconds(30);

// Things that happened, by name; a photograph can wait for one.
class Events {
 public:
  void Signal(const std::string& name) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      happened_.insert(name);
    }
    changed_.notify_all();
  }
  // False when it did not happen in time.
  bool Await(const std::string& name) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return happened_.count(name) != 0; });
  }
  bool Happened(const std::string& name) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return happened_.count(name) != 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> happened_;
};

// A machine with `capacity` bytes: taking more than is left throws
// std::bad_alloc, as memory running out does.
class FakeMachine {
 public:
  explicit FakeMachine(std::uint64_t capacity) : capacity_(capacity) {}

  class Block {
   public:
    Block(FakeMachine* machine, std::uint64_t bytes) : machine_(machine), bytes_(bytes) {}
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() {
      const std::lock_guard<std::mutex> lock(machine_->mutex_);
      machine_->in_use_ -= bytes_;
    }

   private:
    FakeMachine* machine_;
    std::uint64_t bytes_;
  };

  std::unique_ptr<Block> Take(std::uint64_t bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (in_use_ + bytes > capacity_) throw std::bad_alloc();
    in_use_ += bytes;
    return std::make_unique<Block>(this, bytes);
  }
  std::uint64_t in_use() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return in_use_;
  }

 private:
  const std::uint64_t capacity_;
  std::mutex mutex_;
  std::uint64_t in_use_ = 0;
};

// The photographs p0, p1, ...: pixels already there, so nothing is read.
std::vector<NamedImage> Photos(int count) {
  std::vector<NamedImage> photos;
  for (int i = 0; i < count; ++i) {
    NamedImage photo;
    photo.name = "p" + std::to_string(i);
    photo.path = "../input/crosswalk/" + photo.name + ".JPG";
    photo.image = cv::Mat(1, 1, CV_8UC3);
    photos.push_back(photo);
  }
  return photos;
}

int IndexOf(const NamedImage& photo) { return std::stoi(photo.name.substr(1)); }

// The line of photograph k when it is measured.
MeasurementResult LineOf(int k) { return MeasurementResult::Measured(k + 2, 10.0 * k); }

// Each photograph asks the gate for `bytes`.
std::function<PhotoMemory(const NamedImage&)> Planned(std::vector<std::uint64_t> bytes) {
  return [bytes](const NamedImage& photo) {
    PhotoMemory memory;
    memory.base_bytes = bytes[static_cast<std::size_t>(IndexOf(photo))];
    return memory;
  };
}

BatchOptions Options(std::uint64_t budget, std::size_t tokens = 4) {
  BatchOptions options;
  options.budget = budget;
  options.tokens = tokens;
  return options;
}

struct Committed {
  std::size_t index;
  MeasurementResult result;
  std::vector<std::string> warnings;
  bool operator==(const Committed&) const = default;
};

// Ends the whole test program when it is not dismissed in time: a flow
// stuck in a wait cannot be taken back.
class Watchdog {
 public:
  Watchdog()
      : thread_([this] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!dismissed_changed_.wait_for(lock, kPatience * 2, [&] { return dismissed_; })) {
            std::fprintf(stderr,
                         "the batch did not end: a photograph waits for one that never comes\n");
            std::fflush(stderr);
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      dismissed_ = true;
    }
    dismissed_changed_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable dismissed_changed_;
  bool dismissed_ = false;
  std::thread thread_;
};

// Runs the batch and records what was committed, in commit order. Up to
// eight photographs are measured at once whatever the number of cores, so
// that the orders a test sets can happen.
struct FakeRun {
  std::vector<Committed> committed;
  std::exception_ptr failure;
};
FakeRun RunFakes(int count, const BatchMeasure& measure, const BatchOptions& options,
                 const BatchCommit& extra_commit = {}) {
  FakeRun run;
  const Watchdog watchdog;
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 8);
  tbb::task_arena arena(8);
  arena.execute([&] {
    try {
      RunBatch(
          Photos(count), measure,
          [&](std::size_t index, const NamedImage& photo, const PhotoOutcome& outcome,
              const PhotoTrace* trace) {
            if (extra_commit) extra_commit(index, photo, outcome, trace);
            run.committed.push_back({index, outcome.result, outcome.warnings});
          },
          options);
    } catch (...) {
      run.failure = std::current_exception();
    }
  });
  return run;
}

std::vector<Committed> MeasuredLines(int count) {
  std::vector<Committed> lines;
  for (int k = 0; k < count; ++k) lines.push_back({static_cast<std::size_t>(k), LineOf(k), {}});
  return lines;
}

PhotoOutcome Measured(int k) {
  PhotoOutcome outcome;
  outcome.result = LineOf(k);
  return outcome;
}

TEST(Batch, LoneRequestGoesAheadWhateverItsSize) {
  BatchOptions options = Options(/*budget=*/10);
  options.plan = Planned({1'000'000});
  std::uint64_t held = 0;
  const FakeRun run = RunFakes(
      1,
      [&](const NamedImage& photo, PhotoMemory* memory, PhotoTrace*) {
        held = memory->admission.bytes();
        return Measured(IndexOf(photo));
      },
      options);
  EXPECT_FALSE(run.failure);
  EXPECT_EQ(run.committed, MeasuredLines(1));
  EXPECT_EQ(held, 1'000'000u);
}

TEST(Batch, OutOfMemoryBesideOthersIsRetriedAloneThenMeasured) {
  // The model admits both (10 bytes each of 1000), but the machine holds
  // only one: p1 runs out beside p0 and is measured again once p0 is done.
  FakeMachine machine(100);
  Events events;
  std::mutex mutex;
  std::vector<bool> p1_attempts_alone;  // per attempt: alone in the flow and on the machine
  BatchOptions options = Options(/*budget=*/1000);
  options.plan = Planned({10, 10});
  const FakeRun run = RunFakes(
      2,
      [&](const NamedImage& photo, PhotoMemory* memory, PhotoTrace*) {
        const int k = IndexOf(photo);
        if (k == 0) {
          const auto block = machine.Take(60);
          events.Signal("p0 holds");
          EXPECT_TRUE(events.Await("p1 ran out"));
          return Measured(0);
        }
        EXPECT_TRUE(events.Await("p0 holds"));
        {
          const std::lock_guard<std::mutex> lock(mutex);
          p1_attempts_alone.push_back(memory->alone && machine.in_use() == 0);
        }
        try {
          const auto block = machine.Take(60);
          return Measured(1);
        } catch (const std::bad_alloc&) {
          events.Signal("p1 ran out");
          throw;
        }
      },
      options);
  EXPECT_FALSE(run.failure);
  EXPECT_EQ(run.committed, MeasuredLines(2));
  EXPECT_EQ(p1_attempts_alone, (std::vector<bool>{false, true}));
}

TEST(Batch, CacheGivesWayBeforeAnyoneWaits) {
  // Budget 100; the cache holds 60; two photographs of 40 each. The second
  // fits only once the cache is cut to 20, and is measured while the first
  // still is.
  std::mutex mutex;
  std::uint64_t cached = 60;
  BatchOptions options = Options(/*budget=*/100);
  options.cache.held = [&] {
    const std::lock_guard<std::mutex> lock(mutex);
    return cached;
  };
  options.cache.trim_to = [&](std::uint64_t keep) {
    const std::lock_guard<std::mutex> lock(mutex);
    cached = std::min(cached, keep);
  };
  options.plan = Planned({40, 40});
  Events events;
  bool side_by_side = false;
  const FakeRun run = RunFakes(
      2,
      [&](const NamedImage& photo, PhotoMemory*, PhotoTrace*) {
        const int k = IndexOf(photo);
        if (k == 0) {
          side_by_side = events.Await("p1 measuring");
        } else {
          events.Signal("p1 measuring");
        }
        return Measured(k);
      },
      options);
  EXPECT_FALSE(run.failure);
  EXPECT_EQ(run.committed, MeasuredLines(2));
  EXPECT_TRUE(side_by_side);
  EXPECT_LE(cached, 20u);
}

TEST(Batch, LinesAreCommittedInListingOrderWhateverTheCompletionOrder) {
  // Photograph k finishes only after k + 1 did: the last finishes first.
  constexpr int kCount = 4;
  Events events;
  std::mutex mutex;
  std::vector<int> finished;
  const FakeRun run = RunFakes(
      kCount,
      [&](const NamedImage& photo, PhotoMemory*, PhotoTrace*) {
        const int k = IndexOf(photo);
        if (k + 1 < kCount) {
          EXPECT_TRUE(events.Await("p" + std::to_string(k + 1) + " done"));
        }
        {
          const std::lock_guard<std::mutex> lock(mutex);
          finished.push_back(k);
        }
        events.Signal(photo.name + " done");
        return Measured(k);
      },
      Options(/*budget=*/1000, /*tokens=*/kCount));
  EXPECT_FALSE(run.failure);
  EXPECT_EQ(finished, (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(run.committed, MeasuredLines(kCount));
}

TEST(Batch, OnePhotographsFailureCostsOnlyItsOwnLine) {
  const std::string kWarning =
      "warning: ../input/crosswalk/p1.JPG: cannot be measured (not enough memory to measure it); "
      "its line says ERROR";
  struct Case {
    const char* what;
    std::function<PhotoOutcome()> p1;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"an ERROR line as its outcome",
       [] {
         PhotoOutcome outcome;
         outcome.result = MeasurementResult::Error(MeasureError::kUnreadable);
         outcome.warnings = {"warning: p1 is no photograph"};
         return outcome;
       },
       {"warning: p1 is no photograph"}},
      {"memory running out, even alone",
       []() -> PhotoOutcome { throw std::bad_alloc(); },
       {kWarning}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FakeRun run = RunFakes(
        3,
        [&](const NamedImage& photo, PhotoMemory*, PhotoTrace*) {
          const int k = IndexOf(photo);
          return k == 1 ? c.p1() : Measured(k);
        },
        Options(/*budget=*/1000));
    EXPECT_FALSE(run.failure);
    std::vector<Committed> expected = MeasuredLines(3);
    expected[1] = {1, MeasurementResult::Error(MeasureError::kUnreadable), c.warnings};
    EXPECT_EQ(run.committed, expected);
  }
}

TEST(Batch, AStopLeavesTheWholeLinesOfAPrefix) {
  // p2 ends the run, from its measurement or from its commit, after p3 and
  // p4 finished: only p0 and p1 are committed, and the failure is the run's.
  for (const bool in_commit : {false, true}) {
    SCOPED_TRACE(in_commit ? "from the commit" : "from the measurement");
    Events events;
    const FakeRun run = RunFakes(
        5,
        [&](const NamedImage& photo, PhotoMemory*, PhotoTrace*) {
          const int k = IndexOf(photo);
          if (k == 2) {
            EXPECT_TRUE(events.Await("p3 done"));
            EXPECT_TRUE(events.Await("p4 done"));
            if (!in_commit) throw RunError("p2: the run ends here");
          }
          events.Signal(photo.name + " done");
          return Measured(k);
        },
        Options(/*budget=*/1000, /*tokens=*/5),
        [&](std::size_t index, const NamedImage&, const PhotoOutcome&, const PhotoTrace*) {
          if (in_commit && index == 2) throw RunError("p2: the run ends here");
        });
    ASSERT_TRUE(run.failure);
    try {
      std::rethrow_exception(run.failure);
    } catch (const RunError& e) {
      EXPECT_STREQ(e.what(), "p2: the run ends here");
    }
    EXPECT_EQ(run.committed, MeasuredLines(2));
  }
}

TEST(Batch, TracesAndBytesReachTheCommitOnlyWhenKept) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    BatchOptions options = Options(/*budget=*/1000);
    options.keep_traces = keep;
    std::vector<bool> traced_at_commit;
    std::vector<std::size_t> bytes_at_commit;
    std::vector<NamedImage> photos = Photos(2);
    const auto measure = [&](const NamedImage& photo, PhotoMemory*, PhotoTrace* trace) {
      EXPECT_EQ(trace != nullptr, keep);
      if (trace != nullptr) trace->has_line = true;
      EXPECT_EQ(photo.bytes.size(), 3u);
      return Measured(IndexOf(photo));
    };
    for (NamedImage& p : photos) p.bytes = {1, 2, 3};
    RunBatch(
        photos, measure,
        [&](std::size_t, const NamedImage& photo, const PhotoOutcome&, const PhotoTrace* trace) {
          traced_at_commit.push_back(trace != nullptr && trace->has_line);
          bytes_at_commit.push_back(photo.bytes.size());
        },
        options);
    EXPECT_EQ(traced_at_commit, std::vector<bool>(2, keep));
    EXPECT_EQ(bytes_at_commit, std::vector<std::size_t>(2, keep ? 3 : 0));
  }
}

}  // namespace
}  // namespace cw
