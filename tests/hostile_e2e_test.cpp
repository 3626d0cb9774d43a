// Input that would hang, crash or exhaust the machine, or give a wrong figure
// without a word, run through the real executable: files that are not
// regular files, files far too large, forged sizes, deep configuration
// values, two runs in one survey folder, a standard output closed early, and
// names that are not valid UTF-8. Every run is held to a time limit so that
// a hang fails the test instead of stopping the suite.
#include "e2e_util.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace cw::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPreviousReport = "old => 横断歩道本数:  3本　摩耗率:  12.5%\n";

std::string Encode(const std::string& ext, const cv::Mat& image) {
  std::vector<unsigned char> bytes;
  cv::imencode(ext, image, bytes);
  return std::string(bytes.begin(), bytes.end());
}

cv::Mat Photo(int seed) { return DrawCrossing({320, 200}, 5, 14, {40, 70}, 50, seed); }

// A survey with one template, ready for photographs.
void AddTemplate(const Survey& s) {
  s.WriteImage(s.templates() / "t1.JPG", DrawCrossing({150, 60}, 4, 12, {20, 10}, 40, 99));
}

// crosswalk under a time limit: exit status 124 means it hung.
RunResult RunLimited(const Survey& s, int seconds = 120) {
  return s.RunCommand({"timeout", "-s", "KILL", std::to_string(seconds), CrosswalkExe()});
}

// A JPEG whose frame header claims `width` x `height` pixels.
std::string ForgedJpeg(int width, int height) {
  std::string jpeg = Encode(".jpg", cv::Mat(16, 16, CV_8UC3, cv::Scalar(80, 80, 80)));
  for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF &&
        static_cast<unsigned char>(jpeg[i + 1]) == 0xC0) {
      jpeg[i + 5] = static_cast<char>(height >> 8);
      jpeg[i + 6] = static_cast<char>(height & 0xFF);
      jpeg[i + 7] = static_cast<char>(width >> 8);
      jpeg[i + 8] = static_cast<char>(width & 0xFF);
      break;
    }
  }
  return jpeg;
}

std::vector<std::string> LinesHolding(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(text)) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

std::string ErrorLine(const std::string& name) {
  return name + " => 横断歩道本数:ERROR本　摩耗率:ERROR ";
}

TEST(NotRegularFiles, APhotographThatIsAFifoOrADeviceGetsItsErrorLine) {
  Survey s;
  AddTemplate(s);
  s.WriteImage(s.photos() / "a.JPG", Photo(1));
  ASSERT_EQ(mkfifo((s.photos() / "fifo.JPG").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", s.photos() / "zero.JPG");
  s.WriteImage(s.photos() / "z.JPG", Photo(2));

  const RunResult r = RunLimited(s);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string report = s.ReadReport();
  EXPECT_EQ(Lines(report).size(), 4u) << report;
  EXPECT_NE(report.find(ErrorLine("fifo") + "\n"), std::string::npos) << report;
  EXPECT_NE(report.find(ErrorLine("zero") + "\n"), std::string::npos) << report;
  for (const char* file : {"fifo.JPG", "zero.JPG"}) {
    const auto warnings = LinesHolding(r.err, std::string("../input/crosswalk/") + file);
    ASSERT_EQ(warnings.size(), 1u) << r.err;
    EXPECT_NE(warnings[0].find("not a regular file"), std::string::npos) << warnings[0];
  }
}

TEST(NotRegularFiles, ATemplateOrConfigurationThatIsNotARegularFileEndsTheRunNamingIt) {
  struct Case {
    const char* what;
    std::function<void(const Survey&)> make;
    const char* named;
    bool report_emptied;
  };
  const std::vector<Case> cases = {
      {"fifo config",
       [](const Survey& s) {
         fs::remove(s.input() / "config.json");
         ASSERT_EQ(mkfifo((s.input() / "config.json").c_str(), 0644), 0);
       },
       "../input/config.json", false},
      {"config from /dev/zero",
       [](const Survey& s) {
         fs::remove(s.input() / "config.json");
         fs::create_symlink("/dev/zero", s.input() / "config.json");
       },
       "../input/config.json", false},
      {"fifo template",
       [](const Survey& s) { ASSERT_EQ(mkfifo((s.templates() / "t0.JPG").c_str(), 0644), 0); },
       "../input/template/t0.JPG", true},
      {"template from /dev/zero",
       [](const Survey& s) { fs::create_symlink("/dev/zero", s.templates() / "t0.JPG"); },
       "../input/template/t0.JPG", true},
      {"fifo report",
       [](const Survey& s) {
         fs::remove(s.report());
         ASSERT_EQ(mkfifo(s.report().c_str(), 0644), 0);
       },
       "../output/results.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Survey s;
    AddTemplate(s);
    s.WriteImage(s.photos() / "a.JPG", Photo(1));
    s.WriteFile(s.report(), kPreviousReport);
    c.make(s);
    const RunResult r = RunLimited(s, 60);
    EXPECT_NE(r.exit_code, 124) << "the run hung";
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const auto errors = LinesHolding(r.err, "crosswalk: error: ");
    ASSERT_EQ(errors.size(), 1u) << r.err;
    EXPECT_NE(errors[0].find(c.named), std::string::npos) << errors[0];
    if (fs::is_regular_file(s.report())) {
      EXPECT_EQ(s.ReadReport(), c.report_emptied ? "" : kPreviousReport);
    }
  }
}

TEST(HugeFiles, APhotographLargerThanAnyPhotographGetsItsErrorLineWithoutBeingRead) {
  Survey s;
  AddTemplate(s);
  s.WriteImage(s.photos() / "a.JPG", Photo(1));
  {
    // A sparse file: 6 GiB that take no room on the disk.
    std::ofstream f(s.photos() / "sparse.JPG", std::ios::binary);
    f << Encode(".jpg", Photo(3));
  }
  fs::resize_file(s.photos() / "sparse.JPG", 6ull << 30);

  const RunResult r = RunLimited(s);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(s.ReadReport().find(ErrorLine("sparse") + "\n"), std::string::npos) << s.ReadReport();
  const auto warnings = LinesHolding(r.err, "../input/crosswalk/sparse.JPG");
  ASSERT_EQ(warnings.size(), 1u) << r.err;
  EXPECT_NE(warnings[0].find("larger than"), std::string::npos) << warnings[0];
}

TEST(HugeFiles, ForgedSizesGetTheirErrorLineAndTheGoodPhotographsAreMeasured) {
  Survey good;
  AddTemplate(good);
  good.WriteImage(good.photos() / "good.JPG", Photo(4));
  ASSERT_EQ(good.Run().exit_code, 0);
  const std::string good_line = Lines(good.ReadReport()).at(0);

  Survey s;
  AddTemplate(s);
  // Sizes past what the decoder takes: refused from the header on any
  // machine (one that a machine's memory could hold would be decoded and
  // measured, slowly).
  for (int i = 0; i < 20; ++i) {
    s.WriteFile(s.photos() / ("forged" + std::to_string(i) + ".JPG"), ForgedJpeg(40000, 30000));
  }
  fs::copy_file(good.photos() / "good.JPG", s.photos() / "good.JPG");
  const RunResult r = RunLimited(s, 300);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = Lines(s.ReadReport());
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), good_line), 1) << s.ReadReport();
  const auto warnings = LinesHolding(r.err, "../input/crosswalk/forged0.JPG");
  ASSERT_EQ(warnings.size(), 1u) << r.err;
  EXPECT_NE(warnings[0].find("40000 × 30000"), std::string::npos) << warnings[0];
  EXPECT_EQ(r.err.find("OpenCV("), std::string::npos) << r.err;  // no library exception text
  EXPECT_EQ(r.err.find("Failed to allocate"), std::string::npos) << r.err;
}

TEST(DeepConfiguration, ADeeplyNestedValueIsAClearErrorNotACrash) {
  for (const char* key : {"num_morpho_iter", "gamma"}) {
    SCOPED_TRACE(key);
    Survey s;
    AddTemplate(s);
    s.WriteImage(s.photos() / "a.JPG", Photo(1));
    std::string nested = std::string(70000, '[') + "1" + std::string(70000, ']');
    std::string config = DefaultConfig();
    const std::string marker = std::string("\"") + key + "\":";
    const std::size_t at = config.find(marker);
    ASSERT_NE(at, std::string::npos) << config;
    const std::size_t value = at + marker.size();
    const std::size_t end = config.find_first_of(",}", value);
    config.replace(value, end - value, nested);
    s.WriteConfig(config);

    const RunResult r = RunLimited(s, 60);
    EXPECT_EQ(r.exit_code, 1) << r.err.substr(0, 400);
    const auto errors = LinesHolding(r.err, "crosswalk: error: ");
    ASSERT_EQ(errors.size(), 1u) << r.err.substr(0, 400);
    EXPECT_NE(errors[0].find("../input/config.json"), std::string::npos) << errors[0];
    EXPECT_LT(errors[0].size(), 300u) << errors[0].substr(0, 400);
  }
}

TEST(TwoRuns, ASecondRunInTheSameSurveyEndsAtOnceAndTouchesNothing) {
  Survey s;
  AddTemplate(s);
  const cv::Mat big = DrawCrossing({1600, 1000}, 6, 60, {200, 350}, 250, 5);
  const std::string bytes = Encode(".jpg", big);
  constexpr int kPhotos = 60;
  for (int i = 0; i < kPhotos; ++i)
    s.WriteFile(s.photos() / ("p" + std::to_string(i) + ".JPG"), bytes);
  s.WriteImage(s.templates() / "t1.JPG", DrawCrossing({1000, 300}, 4, 60, {80, 20}, 250, 99));

  const test::ChildProcess first = s.Start({"timeout", "-s", "KILL", "300", CrosswalkExe()});
  // Wait until the first run has emptied the report, that is taken the lock.
  for (int i = 0; i < 600 && s.ReadReport().empty() && !fs::exists(s.report()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string before = s.ReadReport();
  const RunResult second = RunLimited(s, 60);
  const RunResult r = s.Wait(first);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  if (Lines(s.ReadReport()).size() == static_cast<std::size_t>(kPhotos) && before.size() > 0 &&
      Lines(before).size() == static_cast<std::size_t>(kPhotos)) {
    GTEST_SKIP() << "the first run ended before the second started";
  }
  EXPECT_NE(second.exit_code, 0) << second.out;
  const auto errors = LinesHolding(second.err, "crosswalk: error: ");
  ASSERT_EQ(errors.size(), 1u) << second.err;
  EXPECT_NE(errors[0].find("../output/results.txt"), std::string::npos) << errors[0];
  EXPECT_EQ(second.out.find("[crosswalk detecting"), std::string::npos) << second.out;
  EXPECT_EQ(Lines(s.ReadReport()).size(), static_cast<std::size_t>(kPhotos));
}

TEST(ClosedOutput, StandardOutputClosedEarlyDoesNotEndTheBatch) {
  Survey s;
  AddTemplate(s);
  for (int i = 0; i < 6; ++i)
    s.WriteImage(s.photos() / ("p" + std::to_string(i) + ".JPG"), Photo(i));
  const RunResult r = s.RunCommand(
      {"sh", "-c", "timeout -s KILL 120 \"$0\" | head -c 1 >/dev/null", CrosswalkExe()});
  EXPECT_NE(r.exit_code, 124) << r.err;
  EXPECT_EQ(Lines(s.ReadReport()).size(), 6u) << r.err;
}

TEST(Names, TheReportAndWarningsStayValidUtf8AndReadAsTheyHold) {
  Survey s;
  AddTemplate(s);
  const std::string jpeg = Encode(".jpg", Photo(1));
  struct Case {
    std::string file;
    std::string reported;
  };
  const std::vector<Case> cases = {
      {"\xff\xfe.JPG", "??"},
      {"cut\xe6\xa8.JPG", "cut?"},                     // a three-byte character cut after two
      {"rlo\xe2\x80\xaeGPJ.JPG", "rlo?GPJ"},           // U+202E turns the text round
      {"iso\xe2\x81\xa6x\xe2\x81\xa9.JPG", "iso?x?"},  // U+2066 and U+2069
      {"ok横断.JPG", "ok横断"},
  };
  for (const Case& c : cases) s.WriteFile(s.photos() / c.file, jpeg);
  s.WriteFile(s.photos() / "bad\xff.JPG", "not an image");
  const RunResult r = RunLimited(s);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string report = s.ReadReport();
  for (const Case& c : cases) {
    EXPECT_TRUE(report.rfind(c.reported + " => ", 0) == 0 ||
                report.find("\n" + c.reported + " => ") != std::string::npos)
        << c.reported << "\n"
        << report;
  }
  EXPECT_NE(report.find(ErrorLine("bad?")), std::string::npos) << report;
  const auto warnings = LinesHolding(r.err, "../input/crosswalk/bad?.JPG");
  EXPECT_EQ(warnings.size(), 1u) << r.err;
  for (const std::string* text : {&report, &r.err}) {
    EXPECT_EQ(text->find('\xff'), std::string::npos);
    EXPECT_EQ(text->find("\xe2\x80\xae"), std::string::npos);
  }
}

TEST(WrongFolder, StartedWhereThereIsNoInputFolderTheMessageSaysWhereToStart) {
  Survey s;
  const RunResult r = s.RunCommand({"sh", "-c", "cd / && exec \"$0\"", CrosswalkExe()});
  EXPECT_EQ(r.exit_code, 1);
  const auto errors = LinesHolding(r.err, "crosswalk: error: ");
  ASSERT_EQ(errors.size(), 1u) << r.err;
  EXPECT_NE(errors[0].find("run/"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("input/"), std::string::npos) << errors[0];
}

TEST(Help, SaysWhatAUserNeedsBeforeAFirstRun) {
  Survey s;
  const RunResult r = s.Run({"--help"});
  ASSERT_EQ(r.exit_code, 0);
  for (const char* part :
       {"emptied", "ERROR", "横断歩道本数", "larger than", "Exit status", "README"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  }
}

TEST(Decoding, ACutJpegIsMeasuredAsImreadDecodesItWithAWarning) {
  Survey s;
  AddTemplate(s);
  const std::string whole = Encode(".jpg", Photo(6));
  const std::string cut = whole.substr(0, whole.size() / 2);
  s.WriteFile(s.photos() / "cut.JPG", cut);
  // The same pixels as imread gives for the cut file, stored losslessly.
  const fs::path tmp = s.root() / "cut-copy.jpg";
  s.WriteFile(tmp, cut);
  const cv::Mat decoded = cv::imread(tmp.string(), cv::IMREAD_COLOR);
  ASSERT_FALSE(decoded.empty());
  s.WriteFile(s.photos() / "as-imread.png.JPG", Encode(".png", decoded));

  const RunResult r = RunLimited(s);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = Lines(s.ReadReport());
  ASSERT_EQ(lines.size(), 2u);
  std::string cut_tail, copy_tail;
  for (const std::string& line : lines) {
    if (line.rfind("cut => ", 0) == 0) cut_tail = line.substr(3);
    if (line.rfind("as-imread.png => ", 0) == 0) copy_tail = line.substr(13);
  }
  EXPECT_EQ(cut_tail, copy_tail) << s.ReadReport();
  const auto warnings = LinesHolding(r.err, "../input/crosswalk/cut.JPG");
  ASSERT_EQ(warnings.size(), 1u) << r.err;
  EXPECT_NE(warnings[0].find("ends early"), std::string::npos) << warnings[0];
  EXPECT_TRUE(LinesHolding(r.err, "as-imread").empty()) << r.err;
}

}  // namespace
}  // namespace cw::e2e
