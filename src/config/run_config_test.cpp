#include "config/run_config.h"

#include "types.h"

#include <gtest/gtest.h>

#include <string>

namespace cw {
namespace {

constexpr const char* kGood =
    R"({"gamma": 2, "num_morpho_iter": 3, "s_thresh": 80, "dif_white_line": 0.2,
        "standard_white_width": 0.5, "width_ratio": 0.7, "standard_white": 0.5})";

RunConfig Parse(const std::string& text) {
  RunConfig c;
  std::string error;
  EXPECT_TRUE(ParseRunConfig(text, "cfg.json", &c, &error)) << error;
  return c;
}

std::string ParseError(const std::string& text) {
  RunConfig c;
  std::string error;
  EXPECT_FALSE(ParseRunConfig(text, "cfg.json", &c, &error));
  return error;
}

TEST(RunConfig, ReadsTheSevenValues) {
  const RunConfig c = Parse(kGood);
  EXPECT_EQ(c.gamma.AsReal(), 2.0);
  EXPECT_EQ(c.num_morpho_iter.AsCount(), 3);
  EXPECT_EQ(c.s_thresh.AsReal(), 80.0);
  EXPECT_EQ(c.dif_white_line.AsReal(), 0.2);
  EXPECT_EQ(c.standard_white_width.AsReal(), 0.5);
  EXPECT_EQ(c.width_ratio.AsReal(), 0.7);
  EXPECT_EQ(c.standard_white.AsReal(), 0.5);
}

TEST(RunConfig, IntegerAndRealFormsAgree) {
  const RunConfig a = Parse(kGood);
  const RunConfig b = Parse(
      R"({"gamma": 2.0, "num_morpho_iter": 3, "s_thresh": 8e1, "dif_white_line": 0.2,
          "standard_white_width": 0.5, "width_ratio": 0.7, "standard_white": 0.5, "extra": [1]})");
  EXPECT_EQ(a.gamma.AsReal(), b.gamma.AsReal());
  EXPECT_EQ(a.s_thresh.AsReal(), b.s_thresh.AsReal());
}

TEST(RunConfig, StartupFailuresNameTheFileAndCause) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", "not valid JSON"},
      {"{", "not valid JSON"},
      {"\xEF\xBB\xBF" + std::string(kGood), "byte-order mark"},
      {"[1, 2]", "top level must be a JSON object, found array"},
      {"42", "top level must be a JSON object, found number"},
      {R"({"num_morpho_iter": 1})", "missing key \"gamma\""},
      {R"({"Gamma": 2, "num_morpho_iter": 3, "s_thresh": 80, "dif_white_line": 0.2,
           "standard_white_width": 0.5, "width_ratio": 0.7, "standard_white": 0.5})",
       "missing key \"gamma\""},
      {R"({"gamma": 2, "s_thresh": 80})", "missing key \"num_morpho_iter\""},
      {R"({"gamma": 2, "num_morpho_iter": 3, "s_thresh": 80, "dif_white_line": 0.2,
           "standard_white_width": 0.5, "width_ratio": 0.7})",
       "missing key \"standard_white\""},
      {R"({"gamma": 1e400, "num_morpho_iter": 3})", "value of \"gamma\" is too large"},
      {R"({"gamma": 1, "s_thresh": -1e999})", "value of \"s_thresh\" is too large"},
      {R"({"gamma": 2, "num_morpho_iter": 3, "s_thresh": 80, "dif_white_line": 0.2,
           "standard_white_width": 0.5, "width_ratio": 0.7, "standard_white": 0.5, "gamma": 3})",
       "key \"gamma\" is given more than once"},
      // A key holding a line break is quoted as JSON writes it: one line.
      {"{\"a\\nb\": 1, \"a\\nb\": 2}", "key \"a\\nb\" is given more than once"},
      {"{\"x\\ny\": 1e400}", "value of \"x\\ny\" is too large"},
      // Nesting thousands deep is refused before anything that deep is
      // built; the message stays short.
      {"{\"num_morpho_iter\": " + std::string(30000, '[') + "1" + std::string(30000, ']') + "}",
       "value of \"num_morpho_iter\" nests arrays or objects more than 32 levels deep"},
      {"{\"gamma\": 1, \"notes\": " + std::string(70000, '[') + std::string(70000, ']') + "}",
       "value of \"notes\" nests"},
      {std::string(70000, '['), "not valid JSON"},
  };
  for (const Case& c : cases) {
    const std::string error = ParseError(c.text);
    EXPECT_EQ(error.rfind("cfg.json: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_LT(error.size(), 200u) << error;
  }
}

// The same configuration in UTF-16 (little- or big-endian).
std::string Utf16(const std::string& ascii, bool little_endian, bool bom) {
  std::string out;
  if (bom) out += little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char c : ascii) {
    if (little_endian) {
      out += c;
      out += '\0';
    } else {
      out += '\0';
      out += c;
    }
  }
  return out;
}

// A file saved in another encoding than UTF-8 says which one, not what the
// JSON parser makes of its bytes; a file in UTF-8 with Japanese text in it
// (a note) reads as usual.
TEST(RunConfig, AFileNotInUtf8SaysItsEncoding) {
  const std::string good = kGood;
  // {"メモ": "横断歩道", ...} in Shift_JIS: 83 81 83 82 and 89 A1 92 66 95 E0 93 B9.
  const std::string sjis =
      "{\"\x83\x81\x83\x82\": \"\x89\xA1\x92\x66\x95\xE0\x93\xB9\", " + good.substr(1);
  const std::string tail = "; save it as UTF-8 (in Notepad: Save As, Encoding \"UTF-8\")";
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"UTF-16 LE with BOM", Utf16(good, true, true),
       "cfg.json: the file is saved as UTF-16 with a byte-order mark" + tail},
      {"UTF-16 BE with BOM", Utf16(good, false, true),
       "cfg.json: the file is saved as UTF-16 with a byte-order mark" + tail},
      {"UTF-16 LE", Utf16(good, true, false), "cfg.json: the file is saved as UTF-16" + tail},
      {"UTF-16 BE", Utf16(good, false, false), "cfg.json: the file is saved as UTF-16" + tail},
      {"Shift_JIS", sjis, "cfg.json: the file is saved as Shift_JIS" + tail},
      // Neither UTF-8 nor Shift_JIS: the parser's own message.
      {"Latin-1", "{\"caf\xE9\": 1}", "cfg.json: not valid JSON: "},
  };
  for (const Case& c : cases) {
    const std::string error = ParseError(c.text);
    if (c.error.back() == ' ') {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
    } else {
      EXPECT_EQ(error, c.error) << c.what;
    }
  }
  const RunConfig config = Parse("{\"メモ\": \"横断歩道\", " + good.substr(1));
  EXPECT_EQ(config.gamma.json(), 2);
}

TEST(RunConfig, NestedKeysMayRepeat) {
  // Only the top level's keys count: the same name inside another value is
  // neither a duplicate nor one of the seven.
  const RunConfig c = Parse(
      R"({"gamma": 2, "num_morpho_iter": 3, "s_thresh": 80, "dif_white_line": 0.2,
          "standard_white_width": 0.5, "width_ratio": 0.7, "standard_white": 0.5,
          "notes": {"gamma": 9, "inner": {"gamma": 8}}, "more": [{"gamma": 7}],
          "deep": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})");
  EXPECT_EQ(c.gamma.AsReal(), 2.0);
}

TEST(RunConfig, MissingFile) {
  RunConfig c;
  std::string error;
  EXPECT_FALSE(ReadRunConfig("/nonexistent/config.json", &c, &error));
  EXPECT_NE(error.find("/nonexistent/config.json: cannot open"), std::string::npos) << error;
}

TEST(RunConfig, ValuesAreCheckedOnlyWhenUsed) {
  const RunConfig c = Parse(
      R"({"gamma": "two", "num_morpho_iter": 2.0, "s_thresh": null, "dif_white_line": {"a": 1},
          "standard_white_width": true, "width_ratio": [0.7], "standard_white": 0.5})");
  EXPECT_EQ(c.standard_white.AsReal(), 0.5);
  for (const ConfigValue* v :
       {&c.gamma, &c.s_thresh, &c.dif_white_line, &c.standard_white_width, &c.width_ratio}) {
    try {
      (void)v->AsReal();
      FAIL() << v->key();
    } catch (const RunError& e) {
      EXPECT_NE(std::string(e.what()).find("\"" + v->key() + "\""), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW((void)c.num_morpho_iter.AsCount(), RunError);
}

TEST(RunConfig, CountsMustBeJsonIntegers) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t value;
  };
  for (const Case& c : {Case{"3", true, 3}, Case{"0", true, 0}, Case{"-2", true, -2},
                        Case{"2.0", false, 0}, Case{"2e0", false, 0}, Case{"2.5", false, 0},
                        Case{"\"2\"", false, 0}, Case{"18446744073709551615", true, INT64_MAX}}) {
    const std::string text = std::string(R"({"gamma": 1, "num_morpho_iter": )") + c.text +
                             R"(, "s_thresh": 1, "dif_white_line": 1, "standard_white_width": 1,
                                 "width_ratio": 0.5, "standard_white": 1})";
    const RunConfig cfg = Parse(text);
    if (c.ok) {
      EXPECT_EQ(cfg.num_morpho_iter.AsCount(), c.value) << c.text;
    } else {
      EXPECT_THROW((void)cfg.num_morpho_iter.AsCount(), RunError) << c.text;
    }
  }
}

}  // namespace
}  // namespace cw
