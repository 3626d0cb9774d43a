#include "platform/language.h"

#include <windows.h>

namespace cw::platform {

Language SystemDisplayLanguage() { return LanguageOfLangId(::GetUserDefaultUILanguage()); }

}  // namespace cw::platform
