#include "memory/buffer_cache.h"

#include "memory/admission.h"
#include "platform/memory.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace cw {

BufferCache::BufferCache(std::size_t min_block, std::size_t max_cached, std::size_t max_age)
    : min_block_(min_block), max_cached_(max_cached), max_age_(max_age), room_(max_cached) {}

BufferCache::~BufferCache() {
  for (auto& entry : free_) cv::fastFree(entry.second.block);
}

cv::UMatData* BufferCache::allocate(int dims, const int* sizes, int type, void* data0,
                                    std::size_t* step, cv::AccessFlag /*flags*/,
                                    cv::UMatUsageFlags /*usage*/) const {
  // The layout as OpenCV's own allocator computes it: rows packed, each
  // step the size of what follows, unless the caller's data brings steps.
  std::size_t total = CV_ELEM_SIZE(type);
  for (int i = dims - 1; i >= 0; --i) {
    if (step != nullptr) {
      if (data0 != nullptr && step[i] != cv::Mat::AUTO_STEP) {
        total = step[i];
      } else {
        step[i] = total;
      }
    }
    total *= static_cast<std::size_t>(sizes[i]);
  }
  auto* u = new cv::UMatData(this);
  u->data = u->origdata = data0 != nullptr ? static_cast<uchar*>(data0) : Take(total);
  u->size = total;
  if (data0 != nullptr) u->flags |= cv::UMatData::USER_ALLOCATED;
  return u;
}

bool BufferCache::allocate(cv::UMatData* data, cv::AccessFlag /*flags*/,
                           cv::UMatUsageFlags /*usage*/) const {
  return data != nullptr;
}

void BufferCache::deallocate(cv::UMatData* u) const {
  if (u == nullptr) return;
  CV_Assert(u->urefcount == 0);
  CV_Assert(u->refcount == 0);
  if ((u->flags & cv::UMatData::USER_ALLOCATED) == 0) Give(u->origdata, u->size);
  delete u;
}

std::size_t BufferCache::cached_bytes() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return cached_;
}

std::size_t BufferCache::Trim(std::size_t keep) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  while (cached_ > keep && !free_.empty()) FreeLargestLocked();
  return cached_;
}

void BufferCache::SetRoom(std::size_t room) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  room_ = std::min(room, max_cached_);
  while (cached_ > room_ && !free_.empty()) FreeLargestLocked();
}

// Removes one (given, size) entry from the ages.
namespace {
void EraseAge(std::multimap<std::size_t, std::size_t>* ages, std::size_t given, std::size_t size) {
  auto [first, last] = ages->equal_range(given);
  for (; first != last; ++first) {
    if (first->second == size) {
      ages->erase(first);
      return;
    }
  }
}
}  // namespace

void BufferCache::FreeLargestLocked() const {
  const auto largest = std::prev(free_.end());
  cv::fastFree(largest->second.block);
  EraseAge(&ages_, largest->second.given, largest->first);
  cached_ -= largest->first;
  free_.erase(largest);
}

void BufferCache::Age() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++age_;
  while (!ages_.empty() && age_ - ages_.begin()->first > max_age_) {
    const auto oldest = ages_.begin();
    auto [first, last] = free_.equal_range(oldest->second);
    while (first != last && first->second.given != oldest->first) ++first;
    if (first != last) {
      cv::fastFree(first->second.block);
      cached_ -= first->first;
      free_.erase(first);
    }
    ages_.erase(oldest);
  }
}

unsigned char* BufferCache::Take(std::size_t bytes) const {
  const std::size_t live = live_.fetch_add(bytes) + bytes;
  std::size_t peak = peak_.load();
  while (live > peak && !peak_.compare_exchange_weak(peak, live)) {
  }
  if (bytes >= min_block_) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The block of this size given back last: the others of its size then
    // go unused when fewer are needed than before, and age out.
    const auto [first, last] = free_.equal_range(bytes);
    if (first != last) {
      const auto it = std::prev(last);
      unsigned char* block = it->second.block;
      EraseAge(&ages_, it->second.given, bytes);
      free_.erase(it);
      cached_ -= bytes;
      return block;
    }
  }
  return static_cast<unsigned char*>(cv::fastMalloc(bytes));
}

void BufferCache::Give(unsigned char* block, std::size_t bytes) const {
  live_.fetch_sub(bytes);
  if (bytes >= min_block_) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (cached_ + bytes <= room_) {
      free_.emplace(bytes, Kept{block, age_});
      ages_.emplace(age_, bytes);
      cached_ += bytes;
      return;
    }
  }
  cv::fastFree(block);
}

namespace {
std::atomic<BufferCache*> installed{nullptr};
}  // namespace

BufferCache* BufferCache::InstallAsDefault(std::size_t min_block, std::size_t max_cached) {
  static BufferCache* const cache = new BufferCache(min_block, max_cached);
  cv::Mat::setDefaultAllocator(cache);
  installed.store(cache);
  return cache;
}

BufferCache* BufferCache::Installed() { return installed.load(); }

Reclaimable ReclaimableOf(const BufferCache* cache) {
  Reclaimable reclaim;
  if (cache == nullptr) return reclaim;
  reclaim.held = [cache] { return static_cast<std::uint64_t>(cache->cached_bytes()); };
  reclaim.trim_to = [cache](std::uint64_t keep) { cache->Trim(keep); };
  reclaim.age = [cache] { cache->Age(); };
  reclaim.room = [cache](std::uint64_t room) {
    cache->SetRoom(static_cast<std::size_t>(std::min<std::uint64_t>(room, SIZE_MAX)));
  };
  return reclaim;
}

BufferCache* InstallBufferCacheForThisMachine() {
  TuneAllocatorForLargeImages();
  const std::uint64_t physical = QueryMemory().physical;
  const std::size_t memory =
      physical != 0 ? static_cast<std::size_t>(physical) : std::size_t{8} << 30;
  return BufferCache::InstallAsDefault(std::size_t{1} << 20,
                                       std::min(memory / 8, std::size_t{4} << 30));
}

}  // namespace cw
