// What the Windows build does differently, run as users run it: the report
// in the machine's ANSI code page with CR LF (the bundled sample byte for
// byte), UTF-8 with a byte-order mark under a Western code page, Japanese
// names, a character the code page lacks, a read-only report and a batch
// ended part way by TerminateProcess.
//
// CROSSWALK_EXPECT_ACP, when set, is the code page the test runner meant to
// give the programs (932 or 1252): a runner that failed to is caught here.
#include "e2e_util.h"

#include "platform/report_file.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace cw::e2e {
namespace {

namespace fs = std::filesystem;

bool Japanese() { return platform::AnsiCodePage() == 932; }

std::vector<std::string> Listed(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = PathText(entry.path().filename());
    if (name.size() > 4) names.push_back(name.substr(0, name.size() - 4));
  }
  return names;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void Prepare(const Survey& s, int photos) {
  const cv::Mat scene = DrawCrossing({240, 120}, 5, 16, {20, 30}, 60, 1);
  s.WriteImage(s.templates() / "t.JPG", scene(cv::Rect(10, 20, 80, 80)).clone());
  for (int i = 0; i < photos; ++i) {
    s.WriteImage(s.photos() / ("p" + std::to_string(100 + i) + ".JPG"),
                 DrawCrossing({240, 120}, 5, 16, {20, 30}, 60, i + 2));
  }
}

TEST(Windows, TheRunnerGaveTheCodePageItMeant) {
  const char* expected = std::getenv("CROSSWALK_EXPECT_ACP");
  if (expected == nullptr || *expected == '\0') GTEST_SKIP() << "CROSSWALK_EXPECT_ACP is not set";
  EXPECT_EQ(std::to_string(platform::AnsiCodePage()), expected);
}

// The bundled sample: the Linux report, in the listing order, in Shift_JIS
// with CR LF under code page 932; in UTF-8 with a byte-order mark and CR LF
// under 1252, said once on standard error.
TEST(Windows, TheBundledSampleGivesTheLinuxReportInTheMachinesEncoding) {
  const fs::path sample = fs::path(CROSSWALK_SAMPLES_DIR);
  Survey s;
  fs::copy_file(sample / "input" / "config.json", s.input() / "config.json",
                fs::copy_options::overwrite_existing);
  for (const char* folder : {"crosswalk", "template"}) {
    for (const auto& entry : fs::directory_iterator(sample / "input" / folder)) {
      if (entry.path().extension() == ".JPG") {
        fs::copy_file(entry.path(), s.input() / folder / entry.path().filename());
      }
    }
  }
  const RunResult r = s.Run();
  ASSERT_EQ(r.exit_code, 0) << r.err;

  std::map<std::string, std::string> by_name;
  for (const std::string& line : Lines(ReadFile(sample / "expected_results.txt"))) {
    by_name[line.substr(0, line.find(" => "))] = line;
  }
  std::string expected;
  for (const std::string& name : Listed(s.photos())) {
    ASSERT_TRUE(by_name.count(name)) << name;
    expected += by_name[name] + "\n";
  }
  const std::string report = ReadFile(s.report());
  EXPECT_EQ(report, AsPlatformReport(expected));
  EXPECT_EQ(Count(r.err, "note: "), Japanese() ? 0 : 1) << r.err;
  if (!Japanese()) {
    EXPECT_NE(r.err.find("UTF-8 with a byte-order mark"), std::string::npos) << r.err;
  }
  if (Japanese()) {
    // The worked example's success line: "crossing_02 => 横断歩道本数:  7本　摩耗率: 20.23%"
    // and CR LF is 51 bytes in Shift_JIS.
    const std::size_t at = report.find("crossing_02 => ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(report.find("\r\n", at) + 2 - at, 51u);
  }
}

// A Japanese name is listed, read and reported; a character the code page
// lacks is written "?" with a warning naming the file (under 1252 the report
// is UTF-8 and holds every character). crosswalk-inspect draws its picture
// and thumbnail under the Japanese name.
TEST(Windows, NamesKeepTheirCharactersOrBecomeQuestionMarksWithAWarning) {
  Survey s;
  Prepare(s, 0);
  const cv::Mat scene = DrawCrossing({240, 120}, 5, 16, {20, 30}, 60, 7);
  s.WriteImage(s.photos() / fs::u8path("横断歩道 北口.JPG"), scene);
  s.WriteImage(s.photos() / fs::u8path("café.JPG"), scene);
  const RunResult r = s.Run();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string report = s.ReadReport();
  EXPECT_NE(report.find("横断歩道 北口 => 横断歩道本数:"), std::string::npos) << report;
  EXPECT_EQ(report.find("ERROR"), std::string::npos) << report;
  if (Japanese()) {
    EXPECT_NE(report.find("caf? => 横断歩道本数:"), std::string::npos) << report;
    EXPECT_EQ(Count(r.err, "warning: "), 1) << r.err;
    EXPECT_NE(r.err.find(".JPG: its name holds characters that code page 932 cannot write"),
              std::string::npos)
        << r.err;
  } else {
    EXPECT_NE(report.find("café => 横断歩道本数:"), std::string::npos) << report;
    EXPECT_EQ(Count(r.err, "warning: "), 0) << r.err;
  }

  const RunResult inspect = s.Run({}, CROSSWALK_INSPECT_EXE);
  ASSERT_EQ(inspect.exit_code, 0) << inspect.err;
  const fs::path pictures = s.output() / "inspect";
  EXPECT_TRUE(fs::is_regular_file(pictures / fs::u8path("横断歩道 北口.jpg")));
  EXPECT_TRUE(fs::is_regular_file(pictures / "thumbs" / fs::u8path("横断歩道 北口.jpg")));
  EXPECT_NE(ReadFile(pictures / "survey.csv").find("横断歩道 北口.jpg"), std::string::npos);
}

// A report that cannot be written: with the read-only attribute, or held
// open without sharing by another program (as Excel holds a file it shows).
// The run ends with the message naming it, the previous report as it was.
TEST(Windows, AnUnwritableReportEndsTheRunAndStaysAsItWas) {
  for (const bool read_only : {true, false}) {
    const std::string what = read_only ? "read-only attribute" : "held by another program";
    Survey s;
    Prepare(s, 2);
    const std::string previous = "old => 横断歩道本数:  3本　摩耗率:  12.5%\n";
    s.WriteFile(s.report(), previous);
    const std::wstring report = s.report().wstring();
    HANDLE held = INVALID_HANDLE_VALUE;
    if (read_only) {
      ASSERT_TRUE(::SetFileAttributesW(report.c_str(), FILE_ATTRIBUTE_READONLY));
      const HANDLE probe = ::CreateFileW(report.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (probe != INVALID_HANDLE_VALUE) {
        // Wine run by root keeps the attribute as a file mode root ignores.
        ::CloseHandle(probe);
        ::SetFileAttributesW(report.c_str(), FILE_ATTRIBUTE_NORMAL);
        std::cout << "[ SKIPPED  ] " << what << ": the attribute does not stop writing here\n";
        continue;
      }
    } else {
      held = ::CreateFileW(report.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    const RunResult r = s.Run();
    if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
    ::SetFileAttributesW(report.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(r.exit_code, 1) << what << ": " << r.err;
    const std::vector<std::string> err = Lines(r.err);
    ASSERT_FALSE(err.empty()) << what;
    EXPECT_EQ(err.back().rfind("crosswalk: error: ../output/results.txt: ", 0), 0u)
        << what << ": " << err.back();
    EXPECT_EQ(s.ReadReport(), previous) << what;
    EXPECT_EQ(r.out.find("[crosswalk detected"), std::string::npos) << what << ": " << r.out;
  }
}

// Ctrl-C and closing the console end the process between two writes, as
// TerminateProcess does: whatever moment it comes, the report holds whole
// lines only, each the line of a photograph in the listing order.
TEST(Windows, ABatchEndedPartWayLeavesOnlyWholeLines) {
  Survey s;
  Prepare(s, 60);
  const std::vector<std::string> listed = Listed(s.photos());
  const test::ChildProcess child = s.Start({CrosswalkExe()});
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (ReadFile(s.report()).size() < 60 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const bool ended = test::EndProgram(child);
  const RunResult r = s.Wait(child);
  const std::string bytes = ReadFile(s.report());
  ASSERT_FALSE(bytes.empty()) << r.err;
  if (ended && r.exit_code == 0) GTEST_SKIP() << "the batch finished before it could be ended";
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "half a line at the end";
  const std::vector<std::string> lines = Lines(s.ReadReport());
  ASSERT_LT(lines.size(), listed.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(listed[i] + " => 横断歩道本数:", 0), 0u) << lines[i];
  }
}

}  // namespace
}  // namespace cw::e2e
