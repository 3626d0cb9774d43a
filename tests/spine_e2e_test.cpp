// The program's frame: messages, configuration failures, the report's life
// and the command line, with no photograph measured.
#include "e2e_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace cw::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPreviousReport = "old => 横断歩道本数:  3本　摩耗率:  12.5%\n";

std::vector<std::string> LinesHolding(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(text)) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

bool MessagesInOrder(const std::string& out) {
  const std::vector<std::string> lines = Lines(out);
  if (lines.size() != 8) return false;
  return lines[0].empty() && lines[1] == "[input images loading...]" &&
         lines[2] == "crosswalk images..." && lines[3] == "template images..." &&
         lines[4].rfind("[input images loaded(time taken:", 0) == 0 && lines[5].empty() &&
         lines[6] == "[crosswalk detecting and counting...]" &&
         lines[7].rfind("[crosswalk detected(time taken:", 0) == 0;
}

TEST(Spine, EmptyAndMissingPhotoFoldersGiveAllMessagesAndAnEmptyReport) {
  for (bool remove_folder : {false, true}) {
    Survey s;
    s.WriteFile(s.report(), kPreviousReport);
    if (remove_folder) fs::remove_all(s.photos());
    const RunResult r = s.Run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(MessagesInOrder(r.out)) << r.out;
    EXPECT_NE(r.out.find("[input images loaded(time taken:0.0"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(s.report()));
    EXPECT_EQ(s.ReadReport(), "");
    EXPECT_NE(r.err.find("0/0"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(AsRedirected("0枚")), std::string::npos) << r.err;
  }
}

// A photo folder that gives no photograph says so on standard error, once,
// naming the folder and why; the standard output and the (empty) report are
// those of any run without a photograph.
TEST(Spine, AFolderWithoutPhotographsSaysWhy) {
  struct Case {
    const char* what;
    std::function<void(const Survey&)> lay_out;
    const char* why;
  };
  const Case cases[] = {
      {"empty", [](const Survey&) {}, "the folder is empty"},
      {"missing", [](const Survey& s) { fs::remove_all(s.photos()); }, "the folder does not exist"},
      {".jpeg, .png and a subfolder",
       [](const Survey& s) {
         s.WriteFile(s.photos() / "IMG_0001.jpeg", "x");
         s.WriteFile(s.photos() / "IMG_0002.jpeg", "x");
         s.WriteFile(s.photos() / "IMG_0003.png", "x");
         fs::create_directories(s.photos() / "day2");
       },
       "4 entries skipped (IMG_0001.jpeg, IMG_0002.jpeg, IMG_0003.png, ...)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Survey s;
    c.lay_out(s);
    const RunResult r = s.Run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(MessagesInOrder(r.out)) << r.out;
    EXPECT_EQ(s.ReadReport(), "");
    const std::vector<std::string> warnings = LinesHolding(r.err, "warning: ");
    ASSERT_EQ(warnings.size(), 1u) << r.err;
    EXPECT_EQ(warnings[0], std::string("warning: ../input/crosswalk/: no photograph to measure: ") +
                               c.why + "; only .JPG files (any letter case) are measured");
  }
  // A folder with a photograph says nothing of the files it skips.
  Survey s;
  s.WriteFile(s.photos() / "IMG_0001.jpeg", "x");
  s.WriteFile(s.photos() / "a.JPG", "not a JPEG");
  s.WriteFile(s.templates() / "t.JPG", "not a JPEG");
  const RunResult r = s.Run();
  EXPECT_EQ(r.err.find("no photograph to measure"), std::string::npos) << r.err;
}

TEST(Spine, ConfigurationFailuresEndTheRunBeforeAnyOutput) {
  struct Case {
    const char* what;
    std::string config;  // empty: no file at all
    const char* cause;
  };
  const std::string bom = "\xEF\xBB\xBF" + DefaultConfig();
  const Case cases[] = {
      {"missing file", "", "cannot open"},
      {"invalid JSON", "{\"gamma\": ", "not valid JSON"},
      {"byte-order mark", bom, "byte-order mark"},
      {"top level not an object", "[1, 2, 3]", "must be a JSON object"},
      {"missing key", R"({"gamma": 1})", "missing key \"num_morpho_iter\""},
      {"key in another letter case",
       R"({"gamma": 1, "num_morpho_iter": 1, "s_thresh": 80, "dif_white_line": 0.2,
           "standard_white_width": 0.5, "width_ratio": 0.7, "Standard_White": 0.5})",
       "missing key \"standard_white\""},
  };
  for (const Case& c : cases) {
    Survey s;
    s.WriteFile(s.report(), kPreviousReport);
    if (c.config.empty()) {
      fs::remove(s.input() / "config.json");
    } else {
      s.WriteConfig(c.config);
    }
    const RunResult r = s.Run();
    EXPECT_NE(r.exit_code, 0) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(s.ReadReport(), kPreviousReport) << c.what;
    const std::vector<std::string> err = Lines(r.err);
    ASSERT_EQ(err.size(), 1u) << c.what << ": " << r.err;
    EXPECT_NE(err[0].find("../input/config.json"), std::string::npos) << err[0];
    EXPECT_NE(err[0].find(c.cause), std::string::npos) << err[0];
  }
}

TEST(Spine, UnreadableConfigurationIsAFailureToo) {
  Survey s;
  fs::remove(s.input() / "config.json");
  fs::create_directories(s.input() / "config.json");  // a folder cannot be read as a file
  s.WriteFile(s.report(), kPreviousReport);
  const RunResult r = s.Run();
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(s.ReadReport(), kPreviousReport);
  EXPECT_NE(r.err.find("../input/config.json"), std::string::npos) << r.err;
}

TEST(Spine, ExtraKeysAreIgnored) {
  Survey s;
  s.WriteConfig(R"({"comment": "survey 12", "standard_white": 0.5, "width_ratio": 0.7,
                    "standard_white_width": 0.5, "dif_white_line": 0.2, "s_thresh": 80,
                    "num_morpho_iter": 1, "gamma": 1, "nested": {"gamma": "x"}})");
  const RunResult r = s.Run();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(MessagesInOrder(r.out)) << r.out;
}

TEST(Spine, MissingOutputFolderEndsTheRunWithAClearMessage) {
  Survey s;
  fs::remove_all(s.output());
  const RunResult r = s.Run();
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("../output/results.txt"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("[crosswalk detected"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[crosswalk detecting and counting...]"), std::string::npos) << r.out;
}

TEST(Spine, NoTemplateEndsTheRunBeforeTheFirstPhotographWithAnEmptyReport) {
  Survey s;
  s.WriteFile(s.report(), kPreviousReport);
  // Even a photograph that could not be decoded gets no line: the run ends
  // before any photograph is taken.
  s.WriteFile(s.photos() / "broken.JPG", "not an image");
  s.WriteImage(s.photos() / "p.JPG", DrawCrossing({200, 120}, 4, 12, {40, 30}, 50, 1));
  const RunResult r = s.Run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(s.ReadReport(), "");
  EXPECT_NE(r.err.find("crosswalk: error: no template to match the photographs against"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("warning:"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("[crosswalk detected"), std::string::npos) << r.out;
}

TEST(Spine, CommandLine) {
  Survey s;
  s.WriteFile(s.report(), kPreviousReport);
  RunResult r = s.Run({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("../input/crosswalk/"), std::string::npos);
  r = s.Run({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.rfind("crosswalk ", 0), 0u) << r.out;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--hepl"}, std::vector<std::string>{"photos"},
        std::vector<std::string>{"--help", "x"}}) {
    r = s.Run(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage: crosswalk"), std::string::npos);
  }
  EXPECT_EQ(s.ReadReport(), kPreviousReport);
}

// --help and --version whose text cannot be written (standard output on a
// full disk) say so in one line and fail.
TEST(Spine, HelpAndVersionOnAFullDiskFail) {
  if (kWindows) GTEST_SKIP() << "no /dev/full on Windows";
  Survey s;
  for (const char* option : {"--help", "--version"}) {
    const RunResult r = s.RunCommand(
        {"sh", "-c", "exec \"$0\" " + std::string(option) + " > /dev/full", CrosswalkExe()});
    EXPECT_EQ(r.exit_code, 1) << option;
    EXPECT_EQ(r.err, "crosswalk: error: cannot write to standard output: No space left on device\n")
        << option;
  }
}

}  // namespace
}  // namespace cw::e2e
