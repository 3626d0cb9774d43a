// A cv::Mat allocator that keeps large freed blocks for the next image of
// the same size. Matching a template against a 12-megapixel photograph
// allocates and frees several blocks of tens of megabytes; asking the system
// for them afresh every time (page faults, zeroing) cost about as much as
// the matching itself. The cache holds at most a fixed number of bytes,
// and gives them back to the system on demand (Trim) when the run's memory
// budget needs the room. It also counts the bytes of the images alive now
// and the most alive at once, which is how the memory model of a
// photograph (footprint.h) was measured.
#pragma once

#include <opencv2/core.hpp>

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>

namespace cw {

class BufferCache : public cv::MatAllocator {
 public:
  // Blocks of at least `min_block` bytes are kept, up to `max_cached` bytes
  // in all; smaller ones and the rest go back to the system at once. A kept
  // block not taken again while the age advanced `max_age` times (Age) goes
  // back too: a size that does not come again (the cut-out of one
  // photograph) is not held for the rest of the run, so what the cache
  // holds does not grow with the number of photographs.
  BufferCache(std::size_t min_block, std::size_t max_cached, std::size_t max_age = kMaxAge);

  // How many times the age advances before an unused block goes back. The
  // batch advances it once a photograph is committed; the blocks of the
  // sizes every photograph of a survey has are taken again long before.
  static constexpr std::size_t kMaxAge = 8;
  ~BufferCache() override;

  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, std::size_t* step,
                         cv::AccessFlag flags, cv::UMatUsageFlags usage) const override;
  bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override;
  void deallocate(cv::UMatData* data) const override;

  // Bytes held for reuse right now.
  std::size_t cached_bytes() const;

  // Gives held blocks back to the system, largest first, until at most
  // `keep` bytes are held. Returns the bytes held afterwards.
  std::size_t Trim(std::size_t keep) const;

  // Holds at most `room` bytes from now on (never more than the fixed
  // maximum): what is held beyond it goes back at once, and a freed block
  // that would pass it goes back to the system instead of into the cache.
  // The admission gate sets it to the part of the budget nothing in flight
  // has taken, so that blocks freed inside a photograph (a match's buffers
  // once it ends) are not kept beside the photograph's next steps, where
  // the model does not count them.
  void SetRoom(std::size_t room) const;

  // Advances the age: what was kept and not taken again over the last
  // `max_age` advances goes back to the system.
  void Age() const;

  // Bytes of the images made by this allocator and alive now, and the most
  // alive at once since the last ResetPeak.
  std::size_t live_bytes() const { return live_.load(); }
  std::size_t peak_live_bytes() const { return peak_.load(); }
  void ResetPeak() const { peak_.store(live_.load()); }

  // Installs one cache, never destroyed (images may outlive static objects
  // at exit), as the default allocator of every cv::Mat made from now on.
  static BufferCache* InstallAsDefault(std::size_t min_block, std::size_t max_cached);

  // The cache installed by InstallAsDefault, or null.
  static BufferCache* Installed();

 private:
  // A kept block: its start and the age when it was given back.
  struct Kept {
    unsigned char* block;
    std::size_t given;
  };
  unsigned char* Take(std::size_t bytes) const;
  void Give(unsigned char* block, std::size_t bytes) const;
  // Gives back the largest kept block. Under the lock.
  void FreeLargestLocked() const;

  const std::size_t min_block_;
  const std::size_t max_cached_;
  const std::size_t max_age_;
  mutable std::mutex mutex_;
  mutable std::multimap<std::size_t, Kept> free_;
  // The kept blocks by age, oldest first: (age when given, size).
  mutable std::multimap<std::size_t, std::size_t> ages_;
  mutable std::size_t age_ = 0;
  mutable std::size_t cached_ = 0;
  mutable std::size_t room_;
  mutable std::atomic<std::size_t> live_{0};
  mutable std::atomic<std::size_t> peak_{0};
};

// What the admission gate sees of a cache and does to it; empty for none.
struct Reclaimable;
Reclaimable ReclaimableOf(const BufferCache* cache);

// Installs the cache the programs run with: blocks of 1 MiB and more, up to
// an eighth of the machine's memory and never more than 4 GiB. The run's
// admission gate trims it further when the memory budget needs the room.
BufferCache* InstallBufferCacheForThisMachine();

}  // namespace cw
