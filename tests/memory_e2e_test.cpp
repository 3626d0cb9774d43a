// The batch inside a memory control group: at 3 GB on all cores, at a
// limit just above what one 12-megapixel photograph needs alone, and at
// 1 GiB with templates of three sizes, where the memory the system counts
// (the cache's blocks, the allocator's) once passed the limit and the
// kernel killed the run, it completes with the same report and console as
// a run with no limit. The
// group is made for the test (cgroup v2 or v1, as the machine has); where
// none can be made (not root, no memory controller), the tests are skipped
// and say why.
#include "e2e_util.h"

#include "platform/memory.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <cstdio>
#include <sstream>
#include <tuple>

namespace cw::e2e {
namespace {

namespace fs = std::filesystem;

std::string MaskTimes(const std::string& out) {
  return std::regex_replace(out, std::regex("time taken:[0-9]+\\.[0-9]{2} s"), "time taken:T s");
}

std::string MaskFigures(const std::string& err) {
  return std::regex_replace(err, std::regex("[0-9]+\\.[0-9]+"), "N");
}

bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

// A memory control group of its own, removed at the end. `why_not` says why
// none could be made.
class MemoryGroup {
 public:
  explicit MemoryGroup(std::uint64_t limit) {
    if (::geteuid() != 0) {
      why_not_ = "not running as root, so no control group can be made";
      return;
    }
    const std::optional<CgroupOfProcess> own = ParseProcSelfCgroup(ReadFile("/proc/self/cgroup"));
    if (!own) {
      why_not_ = "no memory control group in /proc/self/cgroup";
      return;
    }
    const std::optional<CgroupMount> mount =
        ParseCgroupMount(ReadFile("/proc/self/mountinfo"), own->v2);
    if (!mount) {
      why_not_ = "the memory controller's hierarchy is not mounted";
      return;
    }
    const std::string name = "crosswalk-e2e-" + std::to_string(::getpid());
    std::error_code ec;
    if (own->v2) {
      // Under the hierarchy's top, where the memory controller can be
      // handed down whatever processes the test's own group holds.
      if (!WriteText(fs::path(mount->mount_point) / "cgroup.subtree_control", "+memory")) {
        why_not_ = "cannot enable the memory controller in " + mount->mount_point;
        return;
      }
      folder_ = fs::path(mount->mount_point) / name;
    } else {
      const std::optional<std::string> own_folder = CgroupFolder(*mount, own->path);
      if (!own_folder) {
        why_not_ = "the process's memory group lies outside the mounted hierarchy";
        return;
      }
      folder_ = fs::path(*own_folder) / name;
    }
    if (!fs::create_directory(folder_, ec)) {
      why_not_ = "cannot create " + folder_.string() + ": " + ec.message();
      folder_.clear();
      return;
    }
    const std::string bytes = std::to_string(limit);
    const bool set = own->v2 ? WriteText(folder_ / "memory.max", bytes)
                             : WriteText(folder_ / "memory.limit_in_bytes", bytes);
    if (!set) {
      why_not_ = "cannot set the limit in " + folder_.string();
      return;
    }
    // No swap to spill into: past the limit is past it.
    if (own->v2) {
      if (fs::exists(folder_ / "memory.swap.max")) WriteText(folder_ / "memory.swap.max", "0");
    } else if (fs::exists(folder_ / "memory.memsw.limit_in_bytes")) {
      WriteText(folder_ / "memory.memsw.limit_in_bytes", bytes);
    }
    procs_ = (folder_ / "cgroup.procs").string();
  }
  ~MemoryGroup() {
    if (!folder_.empty()) ::rmdir(folder_.c_str());
  }
  const std::string& why_not() const { return why_not_; }
  bool ok() const { return !procs_.empty(); }
  // The crosswalk command line (or another program's), run inside the
  // group.
  std::vector<std::string> Command(const std::string& exe = CrosswalkExe()) const {
    return {"sh", "-c", "echo $$ > \"$1\" && exec \"$0\"", exe, procs_};
  }

 private:
  fs::path folder_;
  std::string procs_;
  std::string why_not_;
};

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Four 12-megapixel photographs and three templates of 1200 x 500 (or of
// three sizes): few enough for a machine of two cores.
constexpr int kPhotos = 4;
class MemoryLimitTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteSurvey({{1200, 500}, {1200, 500}, {1200, 500}}); }

  void WriteSurvey(const std::vector<cv::Size>& template_sizes) {
    fs::remove_all(survey_.templates());
    fs::create_directories(survey_.templates());
    for (std::size_t t = 0; t < template_sizes.size(); ++t) {
      const int k = static_cast<int>(t);
      const cv::Mat scene = DrawCrossing({4032, 3024}, 5, 180, {900, 1200}, 560, 100 + k);
      survey_.WriteImage(survey_.templates() / ("t" + std::to_string(t) + ".JPG"),
                         scene(cv::Rect({700 + 100 * k, 1150}, template_sizes[t])).clone());
    }
    for (int i = 0; i < kPhotos; ++i) {
      survey_.WriteImage(survey_.photos() / ("p" + std::to_string(i) + ".JPG"),
                         DrawCrossing({4032, 3024}, 4 + i % 3, 160 + 10 * i,
                                      {600 + 90 * i, 1000 + 40 * i}, 600, i));
    }
  }

  void RunInside(std::uint64_t limit) {
    MemoryGroup group(limit);
    if (!group.ok()) GTEST_SKIP() << "no memory control group: " << group.why_not();
    const RunResult free_run = survey_.Run();
    ASSERT_EQ(free_run.exit_code, 0) << free_run.err;
    const std::string report = survey_.ReadReport();
    ASSERT_EQ(Lines(report).size(), static_cast<std::size_t>(kPhotos));
    const RunResult limited = survey_.RunCommand(group.Command());
    ASSERT_EQ(limited.exit_code, 0) << "limit " << limit / kMiB << " MiB: " << limited.err;
    EXPECT_EQ(survey_.ReadReport(), report);
    EXPECT_EQ(MaskTimes(limited.out), MaskTimes(free_run.out));
    // Standard error differs only in the elapsed times and rates.
    EXPECT_EQ(MaskFigures(limited.err), MaskFigures(free_run.err));
  }

  Survey survey_;
};

TEST_F(MemoryLimitTest, ThreeGigabytesOnAllCores) { RunInside(3072 * kMiB); }

// One photograph alone, its matches one at a time, needs about 0.85 GB
// besides the program itself.
TEST_F(MemoryLimitTest, JustAboveWhatOnePhotographNeeds) { RunInside(1200 * kMiB); }

// Templates of three sizes leave the cache with blocks of sizes the next
// match cannot reuse; the kernel killed this run before the cache kept
// only the budget's free room.
TEST_F(MemoryLimitTest, OneGigabyteWithTemplatesOfThreeSizes) {
  WriteSurvey({{1180, 488}, {1200, 500}, {1232, 516}});
  RunInside(1024 * kMiB);
}

// Photographs of odd shapes through the survey tool inside a group of
// 512 MiB and of 1 GiB. Its pictures were once sized from the width alone:
// a photograph 16 pixels wide was enlarged fifty times into panels of
// 150000 rows (2.8 GB, killed inside 1 GiB; 24 GB for one 8 pixels wide),
// and one 56000 rows tall gave a picture taller than the JPEG encoder
// takes, whose error ended the whole run. Each run completes now, the
// photograph has its picture or a warning naming it, and the report, made
// inside the same group, is as the measuring left it.
struct OddShape {
  const char* name;
  cv::Size photo;
  cv::Size templ;
  const char* format;  // how the .JPG file is encoded: ".jpg" or ".png"
};

void PrintTo(const OddShape& shape, std::ostream* out) { *out << shape.name; }

class InspectOddShapes : public ::testing::TestWithParam<std::tuple<OddShape, int>> {};

TEST_P(InspectOddShapes, CompleteInsideTheGroupWithAPictureOrAWarning) {
  const auto& [shape, mib] = GetParam();
  Survey survey;
  // Grey road, white bars across it.
  cv::Mat photo(shape.photo, CV_8UC3, cv::Scalar(90, 90, 90));
  for (int y = 0; y < photo.rows; y += 40) {
    photo(cv::Rect(0, y, photo.cols, std::min(16, photo.rows - y))).setTo(cv::Scalar::all(250));
  }
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(cv::imencode(shape.format, photo, bytes));
  survey.WriteFile(survey.photos() / "odd.JPG", std::string(bytes.begin(), bytes.end()));
  survey.WriteImage(survey.templates() / "t.JPG", photo(cv::Rect({0, 0}, shape.templ)).clone());

  MemoryGroup group(static_cast<std::uint64_t>(mib) * kMiB);
  if (!group.ok()) GTEST_SKIP() << "no memory control group: " << group.why_not();
  const RunResult measured = survey.RunCommand(group.Command());
  ASSERT_EQ(measured.exit_code, 0) << measured.err;
  const std::string report = survey.ReadReport();
  ASSERT_EQ(Lines(report).size(), 1u);

  const RunResult inspect = survey.RunCommand(group.Command(CROSSWALK_INSPECT_EXE));
  ASSERT_EQ(inspect.exit_code, 0) << shape.name << " inside " << mib << " MiB: " << inspect.err;
  EXPECT_EQ(survey.ReadReport(), report);
  const std::vector<std::string> lines = Lines(inspect.out);
  ASSERT_EQ(lines.size(), 1u) << inspect.out;
  EXPECT_EQ(lines[0].rfind(Lines(report)[0], 0), 0u) << lines[0] << "\n" << report;
  const fs::path picture = survey.output() / "inspect" / "odd.jpg";
  if (fs::exists(picture)) {
    const cv::Mat drawn = cv::imread(picture.string());
    ASSERT_FALSE(drawn.empty());
    // Bounded from both sides: two panels of at most 800 by 1600 and the
    // caption beside them.
    EXPECT_LE(drawn.cols, 2 * 800 + 6);
    EXPECT_LE(drawn.rows, 2 * (1600 + 22) + 6 + 1024);
  } else {
    EXPECT_NE(inspect.err.find("odd.jpg: cannot"), std::string::npos) << inspect.err;
  }
}

const OddShape kNarrow{"narrow", {16, 3000}, {16, 16}, ".jpg"};
const OddShape kThread{"thread", {8, 100000}, {8, 8}, ".png"};
const OddShape kTall{"tall", {1300, 56000}, {120, 50}, ".jpg"};
// The tall photograph is refused inside 512 MiB and 1 GiB (measuring it
// needs about 1.7 GB); inside 2 GiB it is measured and its picture drawn.
INSTANTIATE_TEST_SUITE_P(
    Shapes, InspectOddShapes,
    ::testing::Values(std::make_tuple(kNarrow, 512), std::make_tuple(kNarrow, 1024),
                      std::make_tuple(kThread, 512), std::make_tuple(kThread, 1024),
                      std::make_tuple(kTall, 512), std::make_tuple(kTall, 1024),
                      std::make_tuple(kTall, 2048)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" +
             std::to_string(std::get<1>(info.param)) + "MiB";
    });

}  // namespace
}  // namespace cw::e2e
