#include "platform/language.h"

#include <gtest/gtest.h>

namespace cw::platform {
namespace {

TEST(Language, LocaleVariablesFirstSetOneDecides) {
  const Language ja = Language::kJapanese, en = Language::kEnglish;
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    Language want;
  };
  const Case cases[] = {
      {"", "", "ja_JP.UTF-8", ja},
      {"", "", "ja_JP.utf8", ja},
      {"", "", "ja_JP.eucJP", ja},
      {"", "", "ja_JP", ja},
      {"", "", "ja", ja},
      {"", "", "ja.SJIS", ja},
      {"", "", "ja_JP@cjknarrow", ja},
      {"", "", "japanese", ja},
      {"", "", "C", en},
      {"", "", "C.UTF-8", en},
      {"", "", "POSIX", en},
      {"", "", "en_US.UTF-8", en},
      {"", "", "jv_ID.UTF-8", en},  // Javanese, not Japanese
      {"", "", "jam", en},
      {"", "", "JA_JP.UTF-8", en},  // locale names are case-sensitive
      {"", "", "", en},             // nothing set at all
      {"", "C", "ja_JP.UTF-8", en},
      {"", "ja_JP.UTF-8", "C", ja},
      {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", en},
      {"ja_JP.UTF-8", "C", "C", ja},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LanguageOfLocale(c.lc_all, c.lc_messages, c.lang), c.want)
        << "LC_ALL=" << c.lc_all << " LC_MESSAGES=" << c.lc_messages << " LANG=" << c.lang;
  }
}

TEST(Language, WindowsLanguageIdsByPrimaryLanguage) {
  EXPECT_EQ(LanguageOfLangId(0x0411), Language::kJapanese);  // ja-JP
  EXPECT_EQ(LanguageOfLangId(0x0011), Language::kJapanese);  // Japanese, no region
  EXPECT_EQ(LanguageOfLangId(0x0409), Language::kEnglish);   // en-US
  EXPECT_EQ(LanguageOfLangId(0x0412), Language::kEnglish);   // ko-KR
  EXPECT_EQ(LanguageOfLangId(0x0804), Language::kEnglish);   // zh-CN
  EXPECT_EQ(LanguageOfLangId(0x0000), Language::kEnglish);
}

}  // namespace
}  // namespace cw::platform
