#include "report/report.h"

#include "platform/report_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace cw {
namespace {

TEST(ReportLine, WorkedExamples) {
  EXPECT_EQ(FormatReportLine("crossing_07", MeasurementResult::Measured(7, 12.3456)),
            "crossing_07 => 横断歩道本数:  7本　摩耗率: 12.35%\n");
  for (MeasureError code : {MeasureError::kFewRuns, MeasureError::kNoEnds,
                            MeasureError::kNoIdealArea, MeasureError::kUnreadable}) {
    EXPECT_EQ(FormatReportLine("crossing_08", MeasurementResult::Error(code)),
              "crossing_08 => 横断歩道本数:ERROR本　摩耗率:ERROR \n");
  }
}

TEST(ReportLine, IdeographicSpaceAndByteLength) {
  const std::string line = FormatReportLine("crossing_07", MeasurementResult::Measured(7, 12.3456));
  // In UTF-8: the name (11), " => " (4), 横断歩道本数 (6 x 3), ":" (1), the
  // count field (3), 本 (3), the ideographic space (3), 摩耗率 (3 x 3), ":"
  // (1), the rate field (6), "%" (1) and the line break (1).
  EXPECT_EQ(line.size(), 11u + 4 + 18 + 1 + 3 + 3 + 3 + 9 + 1 + 6 + 1 + 1);
  EXPECT_NE(line.find("本\xE3\x80\x80摩耗率:"), std::string::npos);
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\r'), std::string::npos);
}

TEST(ReportLine, CountField) {
  struct Case {
    int count;
    const char* field;
  };
  for (const Case& c :
       {Case{7, "  7"}, Case{12, " 12"}, Case{123, "123"}, Case{1234, "1234"}, Case{2, "  2"}}) {
    EXPECT_EQ(FormatCountField(c.count), c.field) << c.count;
  }
}

TEST(ReportLine, RateField) {
  struct Case {
    double rate;
    const char* field;
  };
  for (const Case& c : {Case{12.3456, " 12.35"}, Case{12.5, "  12.5"}, Case{0.125, "  0.12"},
                        Case{2.675, "  2.68"}, Case{99.995, " 100.0"}, Case{100.0, " 100.0"},
                        Case{0.0, "   0.0"}, Case{7.05, "  7.05"}, Case{33.333333, " 33.33"},
                        Case{25.0, "  25.0"}, Case{0.005, "   0.0"}, Case{0.015, "  0.02"}}) {
    EXPECT_EQ(FormatRateField(MeasurementResult::Measured(5, c.rate)), c.field) << c.rate;
  }
  EXPECT_EQ(FormatRateField(MeasurementResult::ClampedZero(5)), "     0");
  EXPECT_EQ(FormatReportLine("a", MeasurementResult::ClampedZero(6)),
            "a => 横断歩道本数:  6本　摩耗率:     0%\n");
  EXPECT_EQ(FormatReportLine("a", MeasurementResult::Measured(6, 0.0)),
            "a => 横断歩道本数:  6本　摩耗率:   0.0%\n");
}

TEST(ReportLine, NamesKeepAllButWhatBreaksTheLineOrTheEncoding) {
  struct Case {
    const char* name;
    const char* reported;
  };
  const Case cases[] = {
      {"a.b c 横断", "a.b c 横断"},
      {"two\nlines", "two?lines"},
      {"tab\there\r\x7f", "tab?here??"},
      {"\xc2\x9b"
       "csi",
       "?csi"},                                        // a C1 control
      {"\xff\xfe", "??"},                              // bytes that start nothing
      {"cut\xe6\xa8.x", "cut?.x"},                     // a character cut after two of three bytes
      {"end\xe6", "end?"},                             // cut at the very end
      {"\xc0\xaf", "??"},                              // an overlong "/"
      {"\xed\xa0\x80", "???"},                         // a surrogate
      {"\xf4\x90\x80\x80", "????"},                    // above U+10FFFF
      {"\xf0\x9f\x98\x80 ok", "\xf0\x9f\x98\x80 ok"},  // four bytes, well formed
      {"rlo\xe2\x80\xaeGPJ", "rlo?GPJ"},               // U+202E
      {"\xe2\x80\xaa\xe2\x80\xac", "??"},              // U+202A, U+202C
      {"\xe2\x81\xa6x\xe2\x81\xa9", "?x?"},            // U+2066, U+2069
      {"\xe2\x80\x8f", "\xe2\x80\x8f"},                // U+200F is a mark, not a control
  };
  for (const Case& c : cases) EXPECT_EQ(ReportName(c.name), c.reported) << c.name;
}

// Reading a line back gives what it was written from; anything not laid out
// exactly as the report writes it is refused.
TEST(ParseReportLine, ReadsBackWhatTheReportWrites) {
  struct Case {
    MeasurementResult result;
    int count;
    const char* rate;
  };
  for (const Case& c : {Case{MeasurementResult::Measured(7, 12.3456), 7, "12.35"},
                        Case{MeasurementResult::Measured(13, 8.86), 13, "8.86"},
                        Case{MeasurementResult::Measured(1234, 100.0), 1234, "100.0"},
                        Case{MeasurementResult::ClampedZero(4), 4, "0"}}) {
    std::string line = FormatReportLine("a => b", c.result);
    line.pop_back();
    const auto parsed = ParseReportLine(line);
    ASSERT_TRUE(parsed.has_value()) << line;
    EXPECT_EQ(parsed->name, "a => b");
    EXPECT_FALSE(parsed->error);
    EXPECT_EQ(parsed->count, c.count);
    EXPECT_EQ(parsed->rate, c.rate);
  }
  const auto error = ParseReportLine("p => 横断歩道本数:ERROR本　摩耗率:ERROR \r");
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->error);
  EXPECT_EQ(error->name, "p");

  for (const char* bad :
       {"p => 横断歩道本数:7本　摩耗率: 12.35%",   // count not padded
        "p => 横断歩道本数:  7本　摩耗率:12.35%",  // rate not padded
        "p => 横断歩道本数:  7本　摩耗率: 12.35",  // no %
        "p => 横断歩道本数:  7本　摩耗率: 12.3x%", "p => 横断歩道本数:  x本　摩耗率: 12.35%",
        "p => 横断歩道本数:ERROR本　摩耗率:ERROR",  // no trailing space
        "p: 7 stripes", ""}) {
    EXPECT_FALSE(ParseReportLine(bad).has_value()) << bad;
  }
}

// Report lines in the bytes this platform writes them: UTF-8 and LF on
// Linux; the ANSI code page (or UTF-8 with a byte-order mark) and CR LF on
// Windows.
std::string InPlatformEncoding(const std::vector<std::string>& lines) {
  const TextEncoding encoding = ReportTextEncoding();
  std::string bytes = encoding.byte_order_mark ? "\xEF\xBB\xBF" : "";
  for (const std::string& line : lines) {
    std::string one;
    EXPECT_TRUE(EncodeLine(encoding, line, &one));
    bytes += one;
  }
  return bytes;
}

class ReportFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("cw_report_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "results.txt").string();
  }
  void TearDown() override {
    // A report this process has locked stays open until the process ends;
    // Windows removes its folder only then.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Contents() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(ReportFileTest, ClearThenAppendKeepsOrder) {
  {
    std::ofstream old(path_);
    old << "old line\n";
  }
  report_clear(path_);
  EXPECT_EQ(Contents(), "");
  report_append(path_, "a", MeasurementResult::Measured(3, 50.0));
  report_append(path_, "b", MeasurementResult::Error(MeasureError::kNoEnds));
  EXPECT_EQ(Contents(), InPlatformEncoding({"a => 横断歩道本数:  3本　摩耗率:  50.0%",
                                            "b => 横断歩道本数:ERROR本　摩耗率:ERROR "}));
}

TEST_F(ReportFileTest, AppendCreatesAMissingReport) {
  report_append(path_, "a", MeasurementResult::Measured(3, 50.0));
  EXPECT_EQ(Contents(), InPlatformEncoding({"a => 横断歩道本数:  3本　摩耗率:  50.0%"}));
}

TEST_F(ReportFileTest, MissingFolderIsARunError) {
  const std::string missing = (dir_ / "no_such_folder" / "results.txt").string();
  try {
    report_clear(missing);
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos);
  }
  EXPECT_THROW(report_append(missing, "a", MeasurementResult::Measured(3, 1.0)), RunError);
}

TEST(ReportFullDisk, WriteFailureIsARunError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  EXPECT_THROW(report_append("/dev/full", "a", MeasurementResult::Measured(3, 1.0)), RunError);
}

}  // namespace
}  // namespace cw
