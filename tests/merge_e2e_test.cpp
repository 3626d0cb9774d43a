// crosswalk-merge on surveys that crosswalk and crosswalk-inspect wrote in
// folders laid out as users lay them out: the merged report holds every
// line of the surveys byte for byte, in name order; the merged survey has
// every row with its survey and every picture, a name in two surveys twice;
// other values are refused unless allowed; an incomplete survey is refused
// naming it and nothing is written.
#include "e2e_util.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

namespace cw::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kInspectExe = CROSSWALK_INSPECT_EXE;
const std::string kMergeExe = CROSSWALK_MERGE_EXE;

// A survey of the photographs `names`, measured and inspected.
void Measure(const Survey& s, const std::vector<std::string>& names, int seed,
             const std::string& config = DefaultConfig()) {
  s.WriteConfig(config);
  s.WriteImage(s.templates() / "t1.JPG", DrawCrossing({150, 60}, 4, 12, {20, 10}, 40, 99));
  int i = 0;
  for (const std::string& name : names) {
    s.WriteImage(s.photos() / name,
                 DrawCrossing({320, 200}, 3 + (seed + i) % 4, 14, {40, 70}, 50, seed * 10 + i));
    ++i;
  }
  ASSERT_EQ(s.Run().exit_code, 0);
  const RunResult inspect = s.Run({}, kInspectExe);
  ASSERT_EQ(inspect.exit_code, 0) << inspect.err;
}

RunResult Merge(const Survey& out, const std::vector<std::string>& args) {
  // The merged survey is `out` itself, so that its report reads back as
  // this platform's report does.
  std::vector<std::string> argv = {kMergeExe, "--out", PathText(out.root())};
  argv.insert(argv.end(), args.begin(), args.end());
  return out.RunCommand(argv);
}

TEST(MergeE2E, TwoDaysMergedIntoOneSurvey) {
  Survey day1, day2, out;
  Measure(day1, {"c.JPG", "a.JPG", "same.JPG"}, 1);
  Measure(day2, {"B.JPG", "same.JPG"}, 2);
  const RunResult r = Merge(out, {PathText(day1.root()), PathText(day2.root())});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("merged 5 photographs of 2 surveys"), std::string::npos) << r.out;

  // The report: every line of both, byte for byte, in name order.
  const fs::path merged = out.output();
  std::vector<std::string> lines = Lines(out.ReadReport());
  std::vector<std::string> expected = Lines(day1.ReadReport());
  const std::vector<std::string> more = Lines(day2.ReadReport());
  expected.insert(expected.end(), more.begin(), more.end());
  std::vector<std::string> names;
  for (const std::string& line : lines) names.push_back(FiguresOf(line).name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "B", "c", "same", "same"}));
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);

  // The survey: a row per line, with its survey; the name in both days has
  // two pictures, neither written over.
  const nlohmann::json rows =
      nlohmann::json::parse(ReadFile(merged / "inspect" / "survey-rows.json"))["rows"];
  ASSERT_EQ(rows.size(), 5u);
  const std::string label1 = day1.root().filename().string();
  const std::string label2 = day2.root().filename().string();
  EXPECT_EQ(rows[3]["survey"], label1);
  EXPECT_EQ(rows[4]["survey"], label2);
  EXPECT_EQ(rows[3]["picture"], "same.jpg");
  EXPECT_EQ(rows[4]["picture"], "same-" + label2 + ".jpg");
  EXPECT_EQ(ReadFile(merged / "inspect" / "same.jpg"),
            ReadFile(day1.output() / "inspect" / "same.jpg"));
  EXPECT_EQ(ReadFile(merged / "inspect" / ("same-" + label2 + ".jpg")),
            ReadFile(day2.output() / "inspect" / "same.jpg"));
  for (const auto& row : rows) {
    EXPECT_TRUE(fs::is_regular_file(merged / "inspect" / row["picture"].get<std::string>()));
    EXPECT_TRUE(
        fs::is_regular_file(merged / "inspect" / "thumbs" / row["picture"].get<std::string>()));
  }
  const std::string page = ReadFile(merged / "inspect" / "index.html");
  EXPECT_NE(page.find("<td class=\"survey\">" + label2 + "</td>"), std::string::npos);

  // Merged again into the same folder: the same files.
  const std::string before = ReadFile(merged / "inspect" / "survey.csv");
  ASSERT_EQ(Merge(out, {PathText(day1.root()), PathText(day2.root())}).exit_code, 0);
  EXPECT_EQ(ReadFile(merged / "inspect" / "survey.csv"), before);
}

TEST(MergeE2E, OtherValuesRefusedUnlessAllowed) {
  Survey a, b, out;
  Measure(a, {"p.JPG"}, 1);
  std::string config = DefaultConfig();
  nlohmann::json j = nlohmann::json::parse(config);
  j["gamma"] = j["gamma"].get<double>() + 0.25;
  Measure(b, {"q.JPG"}, 2, j.dump());
  const RunResult refused = Merge(out, {PathText(a.root()), PathText(b.root())});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("crosswalk-merge: error: " + PathText(b.root()) +
                             "/: measured with other values than"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(out.report()));

  const RunResult allowed =
      Merge(out, {"--allow-different-values", PathText(a.root()), PathText(b.root())});
  ASSERT_EQ(allowed.exit_code, 0) << allowed.err;
  const std::string page = ReadFile(out.output() / "inspect" / "index.html");
  EXPECT_NE(page.find("data-letter=\"B\""), std::string::npos);
  EXPECT_NE(page.find("gamma=" + j["gamma"].dump()), std::string::npos);
}

TEST(MergeE2E, AnIncompleteSurveyIsRefusedAndNothingWritten) {
  Survey a, b, out;
  Measure(a, {"p.JPG", "r.JPG"}, 1);
  Measure(b, {"q.JPG"}, 2);
  // A new photograph, not yet measured: the report is a line short.
  b.WriteImage(b.photos() / "s.JPG", DrawCrossing({320, 200}, 4, 14, {40, 70}, 50, 7));
  const RunResult r = Merge(out, {PathText(a.root()), PathText(b.root())});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(PathText(b.root()) +
                       "/output/results.txt: incomplete survey: 1 lines for 2 photographs"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(out.report()));

  // Wrong command lines.
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{kMergeExe, PathText(a.root())},
        std::vector<std::string>{kMergeExe, "--out", PathText(out.root() / "m")},
        std::vector<std::string>{kMergeExe, "--bogus", "--out", "x", PathText(a.root())}}) {
    EXPECT_EQ(out.RunCommand(argv).exit_code, 2);
  }
}

}  // namespace
}  // namespace cw::e2e
