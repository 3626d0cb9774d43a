#include "memory/buffer_cache.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <thread>
#include <vector>

namespace cw {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

cv::Mat Make(const BufferCache& cache, int rows, int cols, int type) {
  cv::Mat m;
  m.allocator = const_cast<BufferCache*>(&cache);
  m.create(rows, cols, type);
  return m;
}

TEST(BufferCache, ReusesALargeBlockOfTheSameSize) {
  const BufferCache cache(kMiB, 64 * kMiB);
  const uchar* first = nullptr;
  {
    cv::Mat m = Make(cache, 1024, 1024, CV_32F);  // 4 MiB
    first = m.data;
    m.setTo(7);
  }
  EXPECT_EQ(cache.cached_bytes(), 4 * kMiB);
  cv::Mat again = Make(cache, 2048, 512, CV_32F);  // same bytes, other shape
  EXPECT_EQ(again.data, first);
  EXPECT_EQ(cache.cached_bytes(), 0u);
  EXPECT_EQ(again.step[0], 512 * sizeof(float));
  cv::Mat other = Make(cache, 1024, 1024, CV_8U);  // 1 MiB: a fresh block
  EXPECT_NE(other.data, first);
}

TEST(BufferCache, SmallBlocksAndBlocksBeyondTheLimitGoBack) {
  const BufferCache cache(kMiB, 6 * kMiB);
  { cv::Mat small = Make(cache, 10, 10, CV_8U); }
  EXPECT_EQ(cache.cached_bytes(), 0u);
  {
    cv::Mat a = Make(cache, 1024, 1024, CV_32F);  // 4 MiB
    cv::Mat b = Make(cache, 1024, 1024, CV_32F);  // 4 MiB more would pass 6
  }
  EXPECT_EQ(cache.cached_bytes(), 4 * kMiB);
}

TEST(BufferCache, KeepsNoMoreThanItsRoom) {
  const BufferCache cache(kMiB, 64 * kMiB);
  {
    cv::Mat a = Make(cache, 1024, 1024, CV_32F);  // 4 MiB
    cv::Mat b = Make(cache, 1024, 1024, CV_8U);   // 1 MiB
  }
  EXPECT_EQ(cache.cached_bytes(), 5 * kMiB);
  cache.SetRoom(2 * kMiB);  // what is held beyond it goes at once
  EXPECT_EQ(cache.cached_bytes(), kMiB);
  { cv::Mat c = Make(cache, 1024, 2 * 1024, CV_8U); }  // 2 MiB freed: no room
  EXPECT_EQ(cache.cached_bytes(), kMiB);
  cache.SetRoom(1000 * kMiB);  // never beyond the fixed maximum
  {
    cv::Mat d = Make(cache, 1024, 1024, CV_32FC4);  // 16 MiB
    cv::Mat e = Make(cache, 1024, 1024, CV_32FC4);
    cv::Mat f = Make(cache, 1024, 1024, CV_32FC4);
    cv::Mat g = Make(cache, 1024, 1024, CV_32FC4);
  }
  EXPECT_EQ(cache.cached_bytes(), 49 * kMiB);
}

// A size that comes back is kept across the ages; one that does not goes
// back after `max_age` of them, so a long batch of photographs of many
// cut-out sizes does not pile them up.
TEST(BufferCache, ABlockNotTakenAgainForMaxAgeAgesGoesBack) {
  const BufferCache cache(kMiB, 64 * kMiB, /*max_age=*/2);
  { const cv::Mat once = Make(cache, 1024, 1024, CV_8U); }    // 1 MiB, never again
  { const cv::Mat often = Make(cache, 1024, 1024, CV_16U); }  // 2 MiB, every time
  EXPECT_EQ(cache.cached_bytes(), 3 * kMiB);
  for (int age = 1; age <= 4; ++age) {
    cache.Age();
    { const cv::Mat often = Make(cache, 1024, 1024, CV_16U); }
    EXPECT_EQ(cache.cached_bytes(), age <= 2 ? 3 * kMiB : 2 * kMiB) << "age " << age;
  }
  // Of two blocks of one size, the one given back last is taken: when one
  // is needed at a time, the other goes unused and ages out.
  {
    const cv::Mat a = Make(cache, 1024, 1024, CV_16U);
    const cv::Mat b = Make(cache, 1024, 1024, CV_16U);
  }
  EXPECT_EQ(cache.cached_bytes(), 4 * kMiB);
  for (int age = 0; age < 3; ++age) {
    cache.Age();
    { const cv::Mat often = Make(cache, 1024, 1024, CV_16U); }
  }
  EXPECT_EQ(cache.cached_bytes(), 2 * kMiB);
  // Nothing is taken any more: the last block goes too.
  for (int age = 0; age < 3; ++age) cache.Age();
  EXPECT_EQ(cache.cached_bytes(), 0u);
}

TEST(BufferCache, ImagesComputedThroughItAreUnchanged) {
  // A match whose buffers come from recycled, dirty blocks gives the same
  // scores as one with fresh memory.
  cv::Mat photo(400, 600, CV_8UC3);
  cv::randu(photo, 0, 256);
  const cv::Mat templ = photo(cv::Rect(100, 80, 200, 120)).clone();
  cv::Mat expected;
  cv::matchTemplate(photo, templ, expected, cv::TM_CCOEFF_NORMED);

  BufferCache cache(64 * 1024, 256 * kMiB);
  cv::MatAllocator* previous = cv::Mat::getDefaultAllocator();
  cv::Mat::setDefaultAllocator(&cache);
  std::vector<std::thread> threads;
  std::vector<double> differences(4, -1.0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      double worst = 0.0;
      for (int round = 0; round < 3; ++round) {
        cv::Mat scores;
        cv::matchTemplate(photo, templ, scores, cv::TM_CCOEFF_NORMED);
        worst = std::max(worst, cv::norm(scores, expected, cv::NORM_INF));
      }
      differences[static_cast<std::size_t>(t)] = worst;
    });
  }
  for (std::thread& th : threads) th.join();
  cv::Mat::setDefaultAllocator(previous);
  for (double d : differences) EXPECT_EQ(d, 0.0);
}

TEST(BufferCache, TrimGivesBackLargestFirstAndCountsLiveBytes) {
  const BufferCache cache(kMiB, 64 * kMiB);
  {
    cv::Mat a = Make(cache, 1024, 1024, CV_8U);      // 1 MiB
    cv::Mat b = Make(cache, 1024, 1024, CV_32F);     // 4 MiB
    cv::Mat c = Make(cache, 2 * 1024, 1024, CV_8U);  // 2 MiB
    EXPECT_EQ(cache.live_bytes(), 7 * kMiB);
  }
  EXPECT_EQ(cache.live_bytes(), 0u);
  EXPECT_EQ(cache.peak_live_bytes(), 7 * kMiB);
  EXPECT_EQ(cache.cached_bytes(), 7 * kMiB);
  EXPECT_EQ(cache.Trim(4 * kMiB), 3 * kMiB);  // the 4 MiB block goes
  EXPECT_EQ(cache.Trim(3 * kMiB), 3 * kMiB);
  EXPECT_EQ(cache.Trim(0), 0u);
  cache.ResetPeak();
  EXPECT_EQ(cache.peak_live_bytes(), 0u);
}

}  // namespace
}  // namespace cw
