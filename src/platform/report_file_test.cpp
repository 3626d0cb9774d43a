#include "platform/process.h"
#include "platform/report_file.h"
#include "support/hex.h"
#include "support/spawn.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace cw::platform {
namespace {

using test::Hex;
using test::RunProgram;
using test::SpawnRequest;
using test::TempFolder;

TEST(ConvertFromUtf8, CharactersTheCodePageLacksBecomeOneQuestionMarkEach) {
  const struct {
    unsigned code_page;
    std::string text;
    std::string want;
    bool whole;
  } cases[] = {
      {932, "abc 123", "abc 123", true},
      {932, "横断", "\x89\xa1\x92\x66", true},
      {932, "\xEF\xBD\xB1", "\xB1", true},  // half-width katakana A
      {932, "caf\xC3\xA9", "caf?", false},  // é is not in 932
      {932,
       "a\xF0\x9F\x98\x80"
       "b",
       "a?b", false},  // outside the BMP: one "?"
      {932,
       "a\xFF"
       "b",
       "a?b", false},  // not UTF-8
      {932,
       "a\xE6\xA8"
       "b",
       "a??b", false},  // a cut character: each byte
      {1252, "caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80", true},
      {1252, "横", "?", false},
      {0, "横\xFF", "横?", false},
      {65001, "横断", "横断", true},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(ConvertFromUtf8(c.code_page, c.text, &out), c.whole) << c.code_page << " " << c.text;
    EXPECT_EQ(Hex(out), Hex(c.want)) << c.code_page << " " << c.text;
  }
}

TEST(ReportFile, EmptyThenAppendWholeLines) {
  TempFolder dir;
  const std::string report = dir / "results.txt";
  std::string error;
  dir.Write("results.txt", "an old report\n");
  ASSERT_TRUE(EmptyFile(report, &error)) << error;
  EXPECT_EQ(dir.Read("results.txt"), "");
  const std::string bom = "\xEF\xBB\xBF";
  ASSERT_TRUE(AppendWhole(report, "one\r\n", bom, &error)) << error;
  ASSERT_TRUE(AppendWhole(report, "two\r\n", bom, &error)) << error;
  EXPECT_EQ(dir.Read("results.txt"), bom + "one\r\ntwo\r\n");
  // Emptied again, the next line begins the file with the mark again.
  ASSERT_TRUE(EmptyFile(report, &error)) << error;
  ASSERT_TRUE(AppendWhole(report, "three\n", "", &error)) << error;
  EXPECT_EQ(dir.Read("results.txt"), "three\n");
  // Appending creates a missing report.
  ASSERT_TRUE(AppendWhole(dir / "new 結果.txt", "x\n", "", &error)) << error;
  EXPECT_EQ(dir.Read("new 結果.txt"), "x\n");
}

TEST(ReportFile, MissingFolderFailsWithACause) {
  TempFolder dir;
  std::string error;
  EXPECT_FALSE(EmptyFile(dir / "missing/results.txt", &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(AppendWhole(dir / "missing/results.txt", "x\n", "", &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_EQ(LockForProcess(dir / "missing/results.txt", &error), LockOutcome::kFailed);
  EXPECT_FALSE(error.empty());
}

int RunProbe(const std::string& lock_file) {
  SpawnRequest request;
  request.program = test::ProbePath();
  request.args = {"lock", lock_file};
  std::string error;
  const int status = RunProgram(request, &error);
  EXPECT_GE(status, 0) << error;
  return status;
}

TEST(ReportLock, ASecondProcessFindsItHeld) {
  TempFolder dir;
  const std::string report = dir / "results.txt";
  // Nobody holds it: the probe takes it (and drops it as it ends).
  EXPECT_EQ(RunProbe(report), 0);
  EXPECT_EQ(RunProbe(report), 0);

  std::string error;
  ASSERT_EQ(LockForProcess(report, &error), LockOutcome::kTaken) << error;
  EXPECT_EQ(RunProbe(report), 3);
  // Another file is not held.
  EXPECT_EQ(RunProbe(dir / "other.txt"), 0);

  // The lock does not stand in the way of this process's own writes.
  ASSERT_TRUE(EmptyFile(report, &error)) << error;
  ASSERT_TRUE(AppendWhole(report, "line\r\n", "", &error)) << error;
  ASSERT_TRUE(AppendWhole(report, "line\r\n", "", &error)) << error;
  EXPECT_EQ(dir.Read("results.txt"), "line\r\nline\r\n");
  ASSERT_TRUE(EmptyFile(report, &error)) << error;
  EXPECT_EQ(dir.Read("results.txt"), "");
  EXPECT_EQ(RunProbe(report), 3);
}

// A program that stays after its work (a window waiting for Enter) lets go
// of its locks first: another process takes them at once.
TEST(ReportLock, ReleasedLocksAreFreeForAnotherProcess) {
  TempFolder dir;
  const std::string report = dir / "results.txt";
  const std::string other = dir / "other.txt";
  std::string error;
  ASSERT_EQ(LockForProcess(report, &error), LockOutcome::kTaken) << error;
  ASSERT_EQ(LockForProcess(other, &error), LockOutcome::kTaken) << error;
  EXPECT_EQ(RunProbe(report), 3);
  EXPECT_EQ(RunProbe(other), 3);
  ReleaseProcessLocks();
  EXPECT_EQ(RunProbe(report), 0);
  EXPECT_EQ(RunProbe(other), 0);
  // Taken again, it is held again; released twice, nothing breaks.
  ASSERT_EQ(LockForProcess(report, &error), LockOutcome::kTaken) << error;
  EXPECT_EQ(RunProbe(report), 3);
  ReleaseProcessLocks();
  ReleaseProcessLocks();
  EXPECT_EQ(RunProbe(report), 0);
}

}  // namespace
}  // namespace cw::platform
