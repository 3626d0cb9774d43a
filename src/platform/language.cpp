#include "platform/language.h"

namespace cw::platform {

// The system's answer, from language_posix.cpp or language_windows.cpp.
Language SystemDisplayLanguage();

namespace {

bool IsJapaneseLocale(std::string_view name) {
  if (name == "japanese" || name.starts_with("japanese.")) return true;
  if (!name.starts_with("ja")) return false;
  return name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@';
}

}  // namespace

Language LanguageOfLocale(std::string_view lc_all, std::string_view lc_messages,
                          std::string_view lang) {
  for (const std::string_view name : {lc_all, lc_messages, lang}) {
    if (!name.empty()) return IsJapaneseLocale(name) ? Language::kJapanese : Language::kEnglish;
  }
  return Language::kEnglish;
}

Language LanguageOfLangId(unsigned short lang_id) {
  constexpr unsigned short kJapanese = 0x11;  // LANG_JAPANESE, the low ten bits
  return (lang_id & 0x3FF) == kJapanese ? Language::kJapanese : Language::kEnglish;
}

Language DisplayLanguage() {
  static const Language language = SystemDisplayLanguage();
  return language;
}

}  // namespace cw::platform
