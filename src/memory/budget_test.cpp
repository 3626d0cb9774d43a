#include "memory/budget.h"

#include <gtest/gtest.h>

namespace cw {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

TEST(RunBudget, TheSmallerLimitLessTheMargin) {
  struct Case {
    MemoryInfo memory;
    std::uint64_t want;
  };
  const Case cases[] = {
      {{16 * kGiB, 12 * kGiB, 0, ""}, 16 * kGiB - 384 * kMiB - kGiB},
      {{16 * kGiB, 12 * kGiB, 3 * kGiB, "memory.max"}, 3 * kGiB - 384 * kMiB - 192 * kMiB},
      {{2 * kGiB, 1 * kGiB, 3 * kGiB, "memory.max"}, 2 * kGiB - 384 * kMiB - 128 * kMiB},
      {{16 * kGiB, 0, 0, ""}, 16 * kGiB - 384 * kMiB - kGiB},
      {{0, 0, 1 * kGiB, "job"}, kGiB - 384 * kMiB - 64 * kMiB},
      {{0, 0, 0, ""}, 4 * kGiB - 384 * kMiB - 256 * kMiB},
      {{16 * kGiB, 12 * kGiB, 200 * kMiB, "memory.max"}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RunBudget(c.memory), c.want) << c.memory.limit;
}

TEST(Headroom, TheAvailableMemoryLessAMargin) {
  EXPECT_EQ(Headroom({16 * kGiB, 0, 0, ""}), std::nullopt);
  EXPECT_EQ(Headroom({16 * kGiB, 4 * kGiB, 0, ""}), 4 * kGiB - 256 * kMiB);
  EXPECT_EQ(Headroom({16 * kGiB, 100 * kMiB, 0, ""}), 0u);
}

TEST(InUseLimit, TheCeilingLessASmallerMargin) {
  EXPECT_EQ(InUseLimit({16 * kGiB, 12 * kGiB, 3 * kGiB, "memory.max"}),
            3 * kGiB - 128 * kMiB - 192 * kMiB);
  EXPECT_EQ(InUseLimit({16 * kGiB, 12 * kGiB, 1 * kGiB, "memory.max"}),
            kGiB - 128 * kMiB - 64 * kMiB);
  EXPECT_EQ(InUseLimit({16 * kGiB, 12 * kGiB, 100 * kMiB, "memory.max"}), 0u);
  // Beside what the model's budget gives, it leaves the photographs more:
  // what is in use counts the program itself, the model does not.
  const MemoryInfo group{16 * kGiB, 12 * kGiB, 2 * kGiB, "memory.max"};
  EXPECT_GT(InUseLimit(group), RunBudget(group));
}

}  // namespace
}  // namespace cw
