// The user's display language, asked of the system once: on Windows the
// user interface language (GetUserDefaultUILanguage), elsewhere the locale
// of messages as the C library reads it (LC_ALL, else LC_MESSAGES, else
// LANG). Japanese or English: the program speaks no other language.
#pragma once

#include <string_view>

namespace cw::platform {

enum class Language { kEnglish, kJapanese };

// The locale variables' rule: the first of the three that is set and not
// empty names the locale; "ja", "ja_JP.UTF-8", "ja_JP.eucJP", "ja.SJIS",
// "ja_JP@..." and glibc's alias "japanese" are Japanese, anything else
// (C, POSIX, en_US.UTF-8, jv_ID, none at all) English.
Language LanguageOfLocale(std::string_view lc_all, std::string_view lc_messages,
                          std::string_view lang);

// Windows' rule: a language identifier whose primary language is Japanese.
Language LanguageOfLangId(unsigned short lang_id);

// This process's display language (asked once, then kept).
Language DisplayLanguage();

}  // namespace cw::platform
