#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace cw {
namespace {

TEST(ParseCgroupLimitTest, Table) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> want;
  };
  const Case cases[] = {
      {"3221225472\n", 3221225472ull},
      {"max\n", std::nullopt},
      {"max", std::nullopt},
      {"9223372036854771712\n", std::nullopt},  // v1: no limit
      {"4611686018427387903", 4611686018427387903ull},
      {"4611686018427387904", std::nullopt},
      {"0\n", 0ull},
      {"", std::nullopt},
      {"12k", std::nullopt},
      {"-1", std::nullopt},
      {"  1048576  ", 1048576ull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseCgroupLimit(c.text), c.want) << "text: '" << c.text << "'";
  }
}

TEST(ParseMeminfoFieldTest, FieldsInKilobytes) {
  const std::string meminfo =
      "MemTotal:       24575412 kB\n"
      "MemFree:        21000000 kB\n"
      "MemAvailable:   23000000 kB\n"
      "HugePages_Total:       0\n";
  EXPECT_EQ(ParseMeminfoField(meminfo, "MemTotal"), 24575412ull * 1024);
  EXPECT_EQ(ParseMeminfoField(meminfo, "MemAvailable"), 23000000ull * 1024);
  EXPECT_EQ(ParseMeminfoField(meminfo, "HugePages_Total"), 0ull);
  // A name must match whole, not as a prefix.
  EXPECT_EQ(ParseMeminfoField(meminfo, "Mem"), std::nullopt);
  EXPECT_EQ(ParseMeminfoField(meminfo, "SwapTotal"), std::nullopt);
  EXPECT_EQ(ParseMeminfoField("MemTotal: lots kB\n", "MemTotal"), std::nullopt);
}

// The admission gate protects nothing when this reads 0: it must read the
// process's own memory at least, wherever the tests run.
TEST(MemoryInUseTest, ReadsSomethingOnThisMachine) {
  EXPECT_GT(MemoryInUse(QueryMemory()), std::uint64_t{1} << 20);
}

TEST(ParseMemoryStatFieldTest, WholeNamesInBytes) {
  // cgroup v1 holds the group's own fields and the "total_" ones of its
  // subtree; v2 only the subtree's, unprefixed.
  const std::string v1 =
      "cache 104857600\n"
      "inactive_file 1000\n"
      "total_inactive_file 52428800\n";
  EXPECT_EQ(ParseMemoryStatField(v1, "total_inactive_file"), 52428800ull);
  EXPECT_EQ(ParseMemoryStatField(v1, "inactive_file"), 1000ull);
  EXPECT_EQ(ParseMemoryStatField(v1, "inactive"), std::nullopt);
  EXPECT_EQ(ParseMemoryStatField("anon 4096\ninactive_file 8192\n", "inactive_file"), 8192ull);
  EXPECT_EQ(ParseMemoryStatField("inactive_file many\n", "inactive_file"), std::nullopt);
  EXPECT_EQ(ParseMemoryStatField("", "inactive_file"), std::nullopt);
}

TEST(ParseStatmResidentTest, TheSecondFieldInPages) {
  EXPECT_EQ(ParseStatmResident("611467 42196 7050 3 0 104547 0\n", 4096), 42196ull * 4096);
  EXPECT_EQ(ParseStatmResident("611467\n", 4096), std::nullopt);
  EXPECT_EQ(ParseStatmResident("611467 x 7050\n", 4096), std::nullopt);
  EXPECT_EQ(ParseStatmResident("", 4096), std::nullopt);
}

TEST(ParseProcSelfCgroupTest, Table) {
  struct Case {
    const char* text;
    std::optional<std::string> path;
    bool v2;
  };
  const Case cases[] = {
      {"0::/user.slice/session-3.scope\n", "/user.slice/session-3.scope", true},
      // v1 and a v2 line side by side (hybrid): the memory controller's v1
      // line is where the limit is.
      {"9:name=systemd:/\n4:memory:/docker/abc\n0::/\n", "/docker/abc", false},
      {"0::/\n5:cpu,memory,pids:/ci/job:7\n", "/ci/job:7", false},
      {"4:memoryx:/a\n0::/b\n", "/b", true},
      {"4:cpu:/a\n", std::nullopt, false},
      {"", std::nullopt, false},
      {"garbage\n", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const std::optional<CgroupOfProcess> got = ParseProcSelfCgroup(c.text);
    ASSERT_EQ(got.has_value(), c.path.has_value()) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->path, *c.path) << c.text;
    EXPECT_EQ(got->v2, c.v2) << c.text;
  }
}

TEST(ParseCgroupMountTest, FindsTheHierarchy) {
  const std::string mountinfo =
      "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
      "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
      "36 32 0:33 /docker/abc /sys/fs/cgroup/memory rw,relatime shared:5 - cgroup cgroup "
      "rw,memory\n"
      "42 32 0:39 / /sys/fs/cgroup/uni\\040fied rw,relatime - cgroup2 cgroup2 rw\n";
  const std::optional<CgroupMount> v1 = ParseCgroupMount(mountinfo, false);
  ASSERT_TRUE(v1.has_value());
  EXPECT_EQ(v1->mount_point, "/sys/fs/cgroup/memory");
  EXPECT_EQ(v1->root, "/docker/abc");
  const std::optional<CgroupMount> v2 = ParseCgroupMount(mountinfo, true);
  ASSERT_TRUE(v2.has_value());
  EXPECT_EQ(v2->mount_point, "/sys/fs/cgroup/uni fied");
  EXPECT_EQ(v2->root, "/");
  EXPECT_FALSE(
      ParseCgroupMount("33 32 0:30 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n", false)
          .has_value());
  EXPECT_FALSE(ParseCgroupMount("", true).has_value());
}

TEST(CgroupFolderTest, Table) {
  struct Case {
    const char* mount_point;
    const char* root;
    const char* group;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"/sys/fs/cgroup", "/", "/", "/sys/fs/cgroup"},
      {"/sys/fs/cgroup", "/", "/a/b", "/sys/fs/cgroup/a/b"},
      // A container sees its own part of the hierarchy mounted at the top.
      {"/sys/fs/cgroup/memory", "/docker/abc", "/docker/abc", "/sys/fs/cgroup/memory"},
      {"/sys/fs/cgroup/memory", "/docker/abc", "/docker/abc/x", "/sys/fs/cgroup/memory/x"},
      {"/sys/fs/cgroup/memory", "/docker/abc", "/docker/abcd", std::nullopt},
      {"/sys/fs/cgroup/memory", "/docker/abc", "/other", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CgroupFolder(CgroupMount{c.mount_point, c.root}, c.group), c.want) << c.group;
  }
}

TEST(QueryMemoryTest, TheMachineHasMemory) {
  const MemoryInfo info = QueryMemory();
  EXPECT_GT(info.physical, 0u);
  EXPECT_LE(info.available, info.physical);
  EXPECT_EQ(info.limit == 0, info.limit_source.empty());
}

}  // namespace
}  // namespace cw
