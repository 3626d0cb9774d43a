#include "platform/process.h"
#include "platform/report_file.h"
#include "support/spawn.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace cw::platform {
namespace {

using test::RunProgram;
using test::SpawnRequest;
using test::TempFolder;

// The report's labels, as the report writer hands them over to choose the
// encoding.
const std::string kLabels = " => 横断歩道本数:本　摩耗率:";
const std::string kWorkedExample = "crossing_07 => 横断歩道本数:  7本　摩耗率: 12.35%\n";

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(ReportEncoding, JapaneseCodePageHoldsTheLabels) {
  const TextEncoding encoding = WindowsReportEncoding(932, kLabels);
  EXPECT_EQ(encoding.code_page, 932u);
  EXPECT_FALSE(encoding.byte_order_mark);
  EXPECT_EQ(encoding.line_end, "\r\n");
  EXPECT_EQ(encoding.Describe(), "code page 932");
  std::string bytes;
  EXPECT_TRUE(EncodeLine(encoding, kWorkedExample, &bytes));
  EXPECT_EQ(bytes.size(), 51u);
  EXPECT_EQ(Hex(bytes),
            "63726f7373696e675f3037203d3e2089a1926695e093b9967b90943a202037967b8140968096d597a63a2031322e333525"
            "0d0a");
}

TEST(ReportEncoding, WesternCodePageFallsBackToUtf8WithByteOrderMark) {
  for (unsigned code_page : {1252u, 1250u, 437u, 65001u}) {
    const TextEncoding encoding = WindowsReportEncoding(code_page, kLabels);
    EXPECT_EQ(encoding.code_page, 0u) << code_page;
    EXPECT_TRUE(encoding.byte_order_mark) << code_page;
    EXPECT_EQ(encoding.line_end, "\r\n");
    EXPECT_EQ(encoding.Describe(), "UTF-8 with a byte-order mark");
    std::string bytes;
    EXPECT_TRUE(EncodeLine(encoding, kWorkedExample, &bytes));
    EXPECT_EQ(bytes, kWorkedExample.substr(0, kWorkedExample.size() - 1) + "\r\n");
  }
}

TEST(ConvertFromUtf8, CharactersTheCodePageLacksBecomeOneQuestionMarkEach) {
  const struct {
    unsigned code_page;
    std::string text;
    std::string want;
    bool whole;
  } cases[] = {
      {932, "abc 123", "abc 123", true},
      {932, "横断", "\x89\xa1\x92\x66", true},
      {932, "\xEF\xBD\xB1", "\xB1", true},           // half-width katakana A
      {932, "caf\xC3\xA9", "caf?", false},           // é is not in 932
      {932, "a\xF0\x9F\x98\x80" "b", "a?b", false},  // outside the BMP: one "?"
      {932, "a\xFF" "b", "a?b", false},              // not UTF-8
      {932, "a\xE6\xA8" "b", "a??b", false},         // a cut character: each byte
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

TEST(ReportEncoding, ThisMachine) {
  const TextEncoding encoding = ReportEncoding(kLabels);
  const unsigned acp = AnsiCodePage();
  if (acp == 0) {  // Linux: UTF-8 with LF
    EXPECT_EQ(encoding.Describe(), "UTF-8");
    EXPECT_EQ(encoding.line_end, "\n");
  } else {
    EXPECT_EQ(encoding.line_end, "\r\n");
    EXPECT_EQ(encoding.Describe(), acp == 932 ? "code page 932" : "UTF-8 with a byte-order mark");
  }
  // The test script runs the Windows tests under given code pages: check
  // that the machine really has the one asked for.
  if (const char* want = std::getenv("CROSSWALK_EXPECT_ACP")) {
    EXPECT_EQ(std::to_string(acp), want);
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

}  // namespace
}  // namespace cw::platform
