#include "lang/words.h"

#include <gtest/gtest.h>

namespace cw {
namespace {

TEST(Words, FillPutsArgumentsInTheTranslationsOrder) {
  struct Case {
    const char* pattern;
    std::initializer_list<std::string_view> args;
    const char* want;
  };
  const Case cases[] = {
      {"{1}: missing key {2}", {"a.json", "\"gamma\""}, "a.json: missing key \"gamma\""},
      {"{2} がありません ({1})", {"a.json", "\"gamma\""}, "\"gamma\" がありません (a.json)"},
      {"{1}{1}", {"x"}, "xx"},
      {"{3} stays", {"a"}, "{3} stays"},  // no argument for it
      {"{0} {x} {", {"a"}, "{0} {x} {"},  // not blanks
      {"{1}", {"{2}"}, "{2}"},            // an argument is not filled again
      {"", {"a"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Fill(c.pattern, c.args), c.want) << c.pattern;
}

TEST(Words, SayPicksTheLanguage) {
  const Words w{"{1} photographs", "写真 {1} 枚"};
  EXPECT_EQ(Say(platform::Language::kEnglish, w, {"3"}), "3 photographs");
  EXPECT_EQ(Say(platform::Language::kJapanese, w, {"3"}), "写真 3 枚");
}

}  // namespace
}  // namespace cw
