// The programs' own messages in the user's language: Japanese when the
// display language is (LANG, LC_MESSAGES or LC_ALL ja_* on Linux; the user
// interface language on Windows), English otherwise. The report, the six
// console messages and the progress displays are the same bytes in both.
// On Linux each case runs in both languages, the locale set for the
// programs the test starts; under Wine the programs take the runner's
// language, which follows its code page (932 Japanese, 1252 English).
#include "e2e_util.h"
#include "platform/report_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace cw::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kInspectExe = CROSSWALK_INSPECT_EXE;

// The locale variables of this process, which the programs it starts
// inherit (Linux; Wine takes its language from the runner instead).
void SetVariable(const std::string& name, const std::optional<std::string>& value) {
#ifndef _WIN32
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
#else
  (void)name;
  (void)value;
#endif
}

// The languages this platform's test can set for the programs it starts.
std::vector<bool> Languages() {
  if (kWindows) return {platform::AnsiCodePage() == 932};
  return {false, true};
}

// While it lives, the programs started from this process speak Japanese or
// English (Linux: the locale variables; under Wine nothing changes, the
// runner's language holds).
class SpokenLanguage {
 public:
  explicit SpokenLanguage(bool japanese) {
    if (kWindows) return;
    Keep("LC_ALL");
    Keep("LC_MESSAGES");
    Keep("LANG");
    SetVariable("LC_ALL", std::nullopt);
    SetVariable("LC_MESSAGES", std::nullopt);
    SetVariable("LANG", japanese ? "ja_JP.UTF-8" : "C");
  }
  ~SpokenLanguage() {
    for (const auto& [name, value] : kept_) SetVariable(name, value);
  }
  SpokenLanguage(const SpokenLanguage&) = delete;
  SpokenLanguage& operator=(const SpokenLanguage&) = delete;

 private:
  void Keep(const char* name) {
    const char* value = std::getenv(name);
    kept_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

RunResult RunIn(bool japanese, const Survey& s, const std::vector<std::string>& args = {},
                const std::string& exe = "") {
  const SpokenLanguage language(japanese);
  return s.Run(args, exe);
}

std::string Said(bool japanese, const char* en, const char* ja) {
  return AsRedirected(japanese ? ja : en);
}

// Standard output with the two elapsed times masked.
std::string WithoutTimes(const std::string& out) {
  return std::regex_replace(out, std::regex("time taken:[0-9.]+ s"), "time taken:T s");
}

void LayOutOnePhotograph(const Survey& s) {
  s.WriteImage(s.templates() / "t1.JPG", DrawCrossing({150, 60}, 4, 12, {20, 10}, 40, 99));
  s.WriteImage(s.photos() / "p1.JPG", DrawCrossing({320, 200}, 5, 14, {40, 70}, 50, 1));
}

TEST(Language, HelpOfBothProgramsInTheUsersLanguage) {
  for (const bool japanese : Languages()) {
    Survey s;
    const RunResult help = RunIn(japanese, s, {"--help"});
    EXPECT_EQ(help.exit_code, 0) << help.err;
    EXPECT_NE(help.out.find(Said(japanese, "measures how worn the paint",
                                 "横断歩道の白線の塗装がどれだけ摩耗しているか")),
              std::string::npos)
        << help.out;
    // The report's lines are shown as the report writes them, in both.
    EXPECT_NE(help.out.find(AsRedirected("NAME => 横断歩道本数:  7本　摩耗率: 12.35%")),
              std::string::npos);
    const RunResult inspect = RunIn(japanese, s, {"--help"}, kInspectExe);
    EXPECT_EQ(inspect.exit_code, 0) << inspect.err;
    EXPECT_NE(inspect.out.find(Said(japanese, "draws how crosswalk measured",
                                    "crosswalk がどう測ったかを写真ごとに描きます")),
              std::string::npos)
        << inspect.out;
    const RunResult wrong = RunIn(japanese, s, {"--nonsense"});
    EXPECT_EQ(wrong.exit_code, 2);
    EXPECT_NE(wrong.err.find(Said(japanese, "crosswalk: unexpected argument '--nonsense'",
                                  "crosswalk: 余分な引数 '--nonsense'")),
              std::string::npos)
        << wrong.err;
  }
}

TEST(Language, ConfigurationErrorsInTheUsersLanguage) {
  struct Case {
    const char* config;
    const char* en;
    const char* ja;
  };
  const Case cases[] = {
      {R"({"num_morpho_iter": 6})", "crosswalk: error: ../input/config.json: missing key \"gamma\"",
       "crosswalk: エラー: ../input/config.json: キー \"gamma\" がありません"},
      {"\xEF\xBB\xBF{}", "starts with a byte-order mark; save it without one",
       "ファイルがバイト順マーク (BOM) で始まっています"},
  };
  for (const bool japanese : Languages()) {
    for (const Case& c : cases) {
      Survey s;
      s.WriteConfig(c.config);
      const RunResult r = RunIn(japanese, s);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find(Said(japanese, c.en, c.ja)), std::string::npos) << r.err;
    }
  }
}

// A value its use cannot take is refused in the user's language, the key
// and the value as the file writes them.
TEST(Language, RefusedValueInTheUsersLanguage) {
  for (const bool japanese : Languages()) {
    Survey s;
    LayOutOnePhotograph(s);
    std::string config = DefaultConfig();
    config.replace(config.find("\"gamma\""), 0, "\"x\": 0, ");
    config = std::regex_replace(config, std::regex("\"gamma\": *[0-9.]+"), "\"gamma\": 0");
    s.WriteConfig(config);
    const RunResult r = RunIn(japanese, s);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(Said(japanese, "\"gamma\" must be a finite number greater than 0, found 0",
                              "\"gamma\" は0 より大きい有限の数値でなければなりません (値は 0)")),
              std::string::npos)
        << r.err;
  }
}

// A run with warnings: the warnings in the user's language, the console's
// fixed messages, the progress displays' units and the report the same
// bytes in both languages.
TEST(Language, WarningsTranslatedFixedTextsUnchanged) {
  std::optional<RunResult> english;
  std::optional<std::string> english_report;
  for (const bool japanese : Languages()) {
    Survey s;
    LayOutOnePhotograph(s);
    s.WriteFile(s.photos() / "empty.JPG", "");
    const RunResult r = RunIn(japanese, s);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find(Said(japanese, "warning: ../input/crosswalk/empty.JPG: cannot be decoded",
                              "警告: ../input/crosswalk/empty.JPG: 画像として読み取れません")),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(Said(japanese, "its line says ERROR", "この写真の行は ERROR になります")),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(AsRedirected("枚")), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("[crosswalk detecting and counting...]"), std::string::npos) << r.out;
    if (!japanese) {
      english = r;
      english_report = ReadFile(s.report());
    } else if (english) {
      EXPECT_EQ(WithoutTimes(r.out), WithoutTimes(english->out));
      EXPECT_EQ(ReadFile(s.report()), *english_report);
    }
  }
}

TEST(Language, AFolderWithoutPhotographsSaysWhyInTheUsersLanguage) {
  for (const bool japanese : Languages()) {
    Survey s;
    LayOutOnePhotograph(s);
    fs::remove(s.photos() / "p1.JPG");
    s.WriteFile(s.photos() / "a.jpeg", "x");
    const RunResult r = RunIn(japanese, s);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(
        r.err.find(Said(japanese,
                        "warning: ../input/crosswalk/: no photograph to measure: 1 entry "
                        "skipped (a.jpeg); only .JPG files (any letter case) are measured",
                        "警告: ../input/crosswalk/: 測る写真がありません: 1 件を飛ばしました "
                        "(a.jpeg)。測るのは .JPG ファイル (大文字小文字は問いません) だけです")),
        std::string::npos)
        << r.err;
  }
}

// crosswalk-inspect: its warnings and the CSV's error_meaning in the
// user's language; the page, which shows both languages, says for every
// ERROR line what to try, in both.
TEST(Language, SurveyFilesInTheUsersLanguage) {
  for (const bool japanese : Languages()) {
    Survey s;
    LayOutOnePhotograph(s);
    s.WriteFile(s.photos() / "empty.JPG", "");
    const RunResult r = RunIn(japanese, s, {}, kInspectExe);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find(Said(japanese, "warning: ../input/crosswalk/empty.JPG: cannot be decoded",
                              "警告: ../input/crosswalk/empty.JPG: 画像として読み取れません")),
              std::string::npos)
        << r.err;
    const std::string csv = ReadFile(s.output() / "inspect" / "survey.csv");
    EXPECT_NE(csv.find(japanese ? "ファイルを読めない、復号できない、または測れません"
                                : "the file cannot be read, decoded or measured"),
              std::string::npos)
        << csv;
    const std::string page = ReadFile(s.output() / "inspect" / "index.html");
    EXPECT_NE(page.find("Try: the warning on the console names the cause"), std::string::npos);
    EXPECT_NE(page.find("試すこと: 原因はコンソールの警告にあります"), std::string::npos);
    EXPECT_EQ(page.find("crosswalk-flag-study"), std::string::npos);
    EXPECT_EQ(page.find("シード"), std::string::npos);
  }
}

}  // namespace
}  // namespace cw::e2e
