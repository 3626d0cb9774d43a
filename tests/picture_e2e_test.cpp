// crosswalk-inspect against crosswalk: for every photograph the figures it
// prints are the report's own line, it writes one picture per photograph
// under the report's name, it ends where the measuring program ends, and it
// never touches the report.
#include "e2e_util.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

namespace cw::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kInspectExe = CROSSWALK_INSPECT_EXE;

// The text after "error: " on standard error: the message itself, without
// the program's name.
std::string Message(const std::string& err) {
  const std::size_t at = err.rfind("error: ");
  if (at == std::string::npos) return "";
  std::string message = err.substr(at + 7);
  return message.substr(0, message.find('\n'));
}

std::set<std::string> Pictures(const Survey& s) {
  std::set<std::string> files;
  const fs::path folder = s.output() / "inspect";
  if (!fs::exists(folder)) return files;
  // The pictures only: not the survey files and thumbnails written beside them.
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".jpg") {
      files.insert(PathText(entry.path().filename()));
    }
  }
  return files;
}

// Every report line appears as the start of exactly one inspection line,
// followed by the picture's path, and that picture is a readable image.
void ExpectSameFigures(const Survey& s, const std::string& report, const std::string& out) {
  const std::vector<std::string> report_lines = Lines(report);
  const std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), report_lines.size()) << out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(AsRedirected(report_lines[i]) + "  ", 0), 0u)
        << "inspect: " << lines[i] << "\nreport:  " << report_lines[i];
    const std::size_t at = lines[i].rfind("../output/inspect/");
    ASSERT_NE(at, std::string::npos) << lines[i];
    const fs::path picture = s.run_dir() / lines[i].substr(at);
    const cv::Mat image = cv::imread(picture.string());
    EXPECT_FALSE(image.empty()) << picture;
    EXPECT_LE(image.cols, 2 * 800 + 6) << picture;
  }
}

// Runs crosswalk, then crosswalk-inspect, in the survey: both end
// normally, the inspection gives the report's figures and leaves the report
// as it was. Returns the inspection's run.
RunResult MeasureThenInspect(const Survey& s) {
  const RunResult run = s.Run();
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string report = s.ReadReport();
  const RunResult inspect = s.Run({}, kInspectExe);
  EXPECT_EQ(inspect.exit_code, 0) << inspect.err;
  ExpectSameFigures(s, report, inspect.out);
  EXPECT_EQ(s.ReadReport(), report);
  return inspect;
}

TEST(InspectE2E, EveryBundledSamplePhotographGivesTheReportsFigures) {
  Survey s;
  const fs::path demo = CROSSWALK_SAMPLES_DIR;
  fs::remove_all(s.input());
  fs::copy(demo / "input", s.input(), fs::copy_options::recursive);
  std::size_t photos = 0;
  for (const auto& entry : fs::directory_iterator(s.photos())) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext == ".jpg") ++photos;
  }
  ASSERT_GT(photos, 0u) << "the bundled sample holds no photograph";

  MeasureThenInspect(s);
  EXPECT_EQ(Pictures(s).size(), photos);
}

class InspectSurvey : public ::testing::Test {
 protected:
  void SetUp() override {
    s_.WriteImage(s_.templates() / "t1.JPG", DrawCrossing({150, 60}, 4, 12, {20, 10}, 40, 99));
    for (int i = 0; i < 4; ++i) {
      s_.WriteImage(s_.photos() / ("p" + std::to_string(i) + ".JPG"),
                    DrawCrossing({320, 200}, 3 + i, 14, {40 + 3 * i, 70}, 50, i));
    }
    // Two files the report names alike, a control character in a name, a
    // file that is no picture and one without any white. (Windows has
    // neither: its names ignore letter case and hold no control character.)
    s_.WriteImage(s_.photos() / "dup.JPG", DrawCrossing({320, 200}, 5, 12, {50, 60}, 60, 7));
    if (!kWindows) {
      s_.WriteImage(s_.photos() / "dup.jpg", DrawCrossing({320, 200}, 4, 16, {30, 80}, 40, 8));
      s_.WriteImage(s_.photos() / "tab\there.JPG",
                    DrawCrossing({320, 200}, 6, 10, {60, 50}, 70, 9));
    }
    s_.WriteFile(s_.photos() / "broken.JPG", "not a picture at all");
    s_.WriteImage(s_.photos() / "blank.JPG", cv::Mat(200, 320, CV_8UC3, cv::Scalar(90, 90, 90)));
  }
  Survey s_;
};

TEST_F(InspectSurvey, AllPhotographsGiveTheReportsFiguresAndOnePictureEach) {
  const RunResult inspect = MeasureThenInspect(s_);
  std::set<std::string> expected{"p0.jpg",  "p1.jpg",     "p2.jpg",   "p3.jpg",
                                 "dup.jpg", "broken.jpg", "blank.jpg"};
  if (!kWindows) expected.insert({"dup-2.jpg", "tab?here.jpg"});
  EXPECT_EQ(Pictures(s_), expected);
  EXPECT_NE(inspect.err.find("broken.JPG"), std::string::npos) << inspect.err;
}

TEST_F(InspectSurvey, NamedPhotographsOnlyAndAnUnknownNameIsAnError) {
  s_.WriteFile(s_.report(), "left alone\n");
  const std::vector<std::string> names = kWindows
                                             ? std::vector<std::string>{"p2", "dup"}
                                             : std::vector<std::string>{"p2", "tab?here", "dup"};
  const RunResult some = s_.Run(names, kInspectExe);
  ASSERT_EQ(some.exit_code, 0) << some.err;
  EXPECT_EQ(Lines(some.out).size(), kWindows ? 2u : 4u) << some.out;
  std::set<std::string> expected{"p2.jpg", "dup.jpg"};
  if (!kWindows) expected.insert({"dup-2.jpg", "tab?here.jpg"});
  EXPECT_EQ(Pictures(s_), expected);
  EXPECT_EQ(s_.ReadReport(), "left alone\n");

  fs::remove_all(s_.output() / "inspect");
  const RunResult unknown = s_.Run({"p1", "nosuch"}, kInspectExe);
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.err.find("no photograph named \"nosuch\""), std::string::npos) << unknown.err;
  EXPECT_EQ(unknown.out, "");
  EXPECT_TRUE(Pictures(s_).empty());
}

TEST_F(InspectSurvey, EndsWhereTheMeasuringProgramEndsWithItsMessage) {
  struct Case {
    const char* what;
    std::function<void(const Survey&)> spoil;
  };
  const Case cases[] = {
      {"template larger than a photograph",
       [](const Survey& s) {
         s.WriteImage(s.photos() / "p1.JPG", DrawCrossing({100, 50}, 3, 10, {10, 10}, 30, 5));
       }},
      {"missing configuration", [](const Survey& s) { fs::remove(s.input() / "config.json"); }},
      {"gamma of 0",
       [](const Survey& s) {
         std::string config = DefaultConfig();
         config.replace(config.find("1.0"), 3, "0");
         s.WriteConfig(config);
       }},
      {"no template", [](const Survey& s) { fs::remove_all(s.templates()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Survey s;
    s.WriteImage(s.templates() / "t1.JPG", DrawCrossing({150, 60}, 4, 12, {20, 10}, 40, 99));
    for (int i = 0; i < 3; ++i) {
      s.WriteImage(s.photos() / ("p" + std::to_string(i) + ".JPG"),
                   DrawCrossing({320, 200}, 4, 14, {40, 70}, 50, i));
    }
    c.spoil(s);
    const RunResult run = s.Run();
    ASSERT_NE(run.exit_code, 0);
    const std::size_t measured = Lines(s.ReadReport()).size();

    const RunResult inspect = s.Run({}, kInspectExe);
    EXPECT_EQ(inspect.exit_code, run.exit_code);
    EXPECT_EQ(Message(inspect.err), Message(run.err)) << inspect.err;
    EXPECT_EQ(inspect.err.find("crosswalk-inspect: error: "),
              inspect.err.rfind("crosswalk-inspect: error: "));
    EXPECT_EQ(Lines(inspect.out).size(), measured) << inspect.out;
  }
}

// A photo folder that gives no photograph is named with why, as crosswalk
// names it.
TEST(InspectE2E, AFolderWithoutPhotographsSaysWhy) {
  Survey s;
  s.WriteFile(s.photos() / "IMG_0001.jpeg", "x");
  const RunResult r = s.Run({}, kInspectExe);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("warning: ../input/crosswalk/: no photograph to measure: 1 entry skipped "
                       "(IMG_0001.jpeg); only .JPG files (any letter case) are measured\n"),
            std::string::npos)
      << r.err;
}

TEST(InspectE2E, HelpAndWrongCommandLines) {
  Survey s;
  const RunResult help = s.Run({"--help"}, kInspectExe);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("../output/inspect/NAME.jpg"), std::string::npos) << help.out;
  for (const char* written : {"thumbs/", "index.html", "survey.csv", "survey.geojson"}) {
    EXPECT_NE(help.out.find(written), std::string::npos) << written;
  }
  // One system of marks: the doubts, beside the second reading; no flags.
  EXPECT_NE(help.out.find("second reading"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("flag"), std::string::npos) << help.out;
  if (!kWindows) {
    for (const char* option : {"--help", "--version"}) {
      const RunResult full = s.RunCommand(
          {"sh", "-c", "exec \"$0\" " + std::string(option) + " > /dev/full", kInspectExe});
      EXPECT_EQ(full.exit_code, 1) << option;
      EXPECT_EQ(full.err,
                "crosswalk-inspect: error: cannot write to standard output: No space left on "
                "device\n")
          << option;
    }
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--bogus"}, {"--panel-width"}, {"--panel-width", "wide"}}) {
    const RunResult wrong = s.Run(args, kInspectExe);
    EXPECT_EQ(wrong.exit_code, 2) << args[0];
    EXPECT_NE(wrong.err.find("usage: crosswalk-inspect"), std::string::npos) << wrong.err;
  }
  EXPECT_FALSE(fs::exists(s.output() / "inspect"));
}

}  // namespace
}  // namespace cw::e2e
