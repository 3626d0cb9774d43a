// The admission gate: a thread-safe byte budget that work asks before it
// allocates. A request waits until it fits beside the requests in flight
// and the bytes a buffer cache holds for reuse; the cache gives way first
// (it is trimmed before anyone waits). A request made when nothing else is
// in flight always goes ahead, whatever its size, so a run that one thread
// could finish is never stopped by the budget. Requests are served in the
// order they arrive: a large one is not passed over by smaller ones behind
// it.
//
// The bytes in flight are a model's; the system counts something else (the
// allocator's retained pages, a decoder's buffers, thread stacks, the page
// cache charged to a control group). Given a probe of the memory actually
// in use, a request beside others must also fit under the probe's limit
// with what is in use now, or, while the requests just admitted have not
// yet taken their memory, with what was in use when nothing was in flight
// plus the model's bytes in flight, whichever is more. When it does not,
// the cache is cut and freed memory given back; if it still does not, the
// request waits for the memory in use to fall (the gate looks again at
// every release and at a short interval), so that a cost the model misses
// slows the batch instead of exhausting its memory.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace cw {

// What a cache of reusable memory lets the gate see and do.
struct Reclaimable {
  std::function<std::uint64_t()> held;              // bytes held now
  std::function<void(std::uint64_t keep)> trim_to;  // give back all but `keep`
  // Hold no more than `room` from now on; the gate sets it to the budget
  // less the bytes in flight whenever they change.
  std::function<void(std::uint64_t room)> room = {};
  // Called once a photograph is done: blocks unused for a while go back.
  std::function<void()> age = {};
};

// What the gate reads of the memory actually in use.
struct MemoryInUseProbe {
  std::function<std::uint64_t()> used;  // bytes counted against the run now
  std::uint64_t limit = 0;              // what `used` must stay under
  std::function<void()> give_back;      // returns freed memory to the system
  // How often a request held back by the memory in use looks again.
  std::chrono::milliseconds poll{20};
};

class AdmissionGate {
 public:
  // `headroom`, when given, tells how many bytes beyond those in flight the
  // system has to give right now (other programs use memory too); a request
  // beside others must fit it as well. Asked at each admission. `in_use`,
  // when its `used` is given, holds the memory actually in use.
  explicit AdmissionGate(std::uint64_t budget, Reclaimable cache = {},
                         std::function<std::uint64_t()> headroom = {},
                         MemoryInUseProbe in_use = {});

  AdmissionGate(const AdmissionGate&) = delete;
  AdmissionGate& operator=(const AdmissionGate&) = delete;

  // Waits until `bytes` fit, then counts them in flight. Returns the number
  // of this admission (1 for the first); *alone tells whether nothing else
  // was in flight then.
  std::uint64_t Acquire(std::uint64_t bytes, bool* alone = nullptr);

  // Counts `bytes` in flight if they fit now and nobody is waiting; never
  // waits. A lone request goes ahead here too.
  bool TryAcquire(std::uint64_t bytes);

  // Gives back bytes taken by Acquire or TryAcquire.
  void Release(std::uint64_t bytes);

  std::uint64_t budget() const { return budget_; }
  std::uint64_t in_flight() const;
  // The most bytes in flight at once (requests, not the cache).
  std::uint64_t peak_in_flight() const;
  // How many Acquire calls have been granted.
  std::uint64_t admissions() const;
  // How many Acquire calls are waiting their turn now.
  std::uint64_t waiting() const;
  // How many times a request beside others was held back by the memory in
  // use (not by the model's budget).
  std::uint64_t held_back() const;

 private:
  bool FitsLocked(std::uint64_t bytes);
  bool FitsInUseLocked(std::uint64_t bytes);
  // Tells the cache its room after the bytes in flight changed.
  void SetRoomLocked();
  // The memory in use less the cache's blocks.
  std::uint64_t OwnInUseLocked() const;
  // One of the counts below, read under the lock.
  std::uint64_t Read(const std::uint64_t& field) const;

  const std::uint64_t budget_;
  const Reclaimable cache_;
  const std::function<std::uint64_t()> headroom_;
  const MemoryInUseProbe in_use_;
  // The memory in use when nothing was last in flight, less the cache: the
  // program itself.
  std::uint64_t quiet_ = 0;
  std::uint64_t held_back_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t in_flight_ = 0;
  std::uint64_t peak_ = 0;
  std::uint64_t admissions_ = 0;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

// Bytes held in a gate for as long as the object lives; can shrink (never
// waits) or grow by a TryAcquire.
class Admission {
 public:
  Admission() = default;
  Admission(AdmissionGate* gate, std::uint64_t bytes);  // waits; no gate: nothing counted
  ~Admission();
  Admission(Admission&& other) noexcept;
  Admission& operator=(Admission&& other) noexcept;

  // Keeps only `bytes` of what is held (no effect when it holds less).
  void ShrinkTo(std::uint64_t bytes);
  // Adds `bytes` if the gate has room now.
  bool TryGrow(std::uint64_t bytes);
  std::uint64_t bytes() const { return bytes_; }
  // Whether anything else has held bytes in the gate since this admission
  // (in flight when it was granted, admitted after it, or in flight now).
  bool HadCompany() const;

 private:
  AdmissionGate* gate_ = nullptr;
  std::uint64_t bytes_ = 0;
  std::uint64_t number_ = 0;
  bool alone_ = true;
};

}  // namespace cw
