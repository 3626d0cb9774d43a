// A cv::Mat allocator that keeps large freed blocks for the next image of
// the same size. Matching a template against a 12-megapixel photograph
// allocates and frees several blocks of tens of megabytes; asking the system
// for them afresh every time (page faults, zeroing) cost about as much as
// the matching itself. The cache holds at most a fixed number of bytes.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <map>
#include <mutex>

namespace cw {

class BufferCache : public cv::MatAllocator {
 public:
  // Blocks of at least `min_block` bytes are kept, up to `max_cached` bytes
  // in all; smaller ones and the rest go back to the system at once.
  BufferCache(std::size_t min_block, std::size_t max_cached);
  ~BufferCache() override;

  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, std::size_t* step,
                         cv::AccessFlag flags, cv::UMatUsageFlags usage) const override;
  bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override;
  void deallocate(cv::UMatData* data) const override;

  // Bytes held for reuse right now; for tests.
  std::size_t cached_bytes() const;

  // Installs one cache, never destroyed (images may outlive static objects
  // at exit), as the default allocator of every cv::Mat made from now on.
  static void InstallAsDefault(std::size_t min_block, std::size_t max_cached);

 private:
  unsigned char* Take(std::size_t bytes) const;
  void Give(unsigned char* block, std::size_t bytes) const;

  const std::size_t min_block_;
  const std::size_t max_cached_;
  mutable std::mutex mutex_;
  mutable std::multimap<std::size_t, unsigned char*> free_;
  mutable std::size_t cached_ = 0;
};

// Installs the cache the programs run with: blocks of 1 MiB and more, up to
// an eighth of the machine's memory and never more than 4 GiB.
void InstallBufferCacheForThisMachine();

}  // namespace cw
