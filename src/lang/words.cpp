#include "lang/words.h"

namespace cw {

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const bool blank = pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 1] >= '1' &&
                       pattern[i + 1] <= '9' && pattern[i + 2] == '}';
    const std::size_t n = blank ? static_cast<std::size_t>(pattern[i + 1] - '1') : 0;
    if (blank && n < args.size()) {
      out += *(args.begin() + n);
      i += 2;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string Say(platform::Language language, const Words& words,
                std::initializer_list<std::string_view> args) {
  return Fill(language == platform::Language::kJapanese ? words.ja : words.en, args);
}

std::string Say(const Words& words, std::initializer_list<std::string_view> args) {
  return Say(platform::DisplayLanguage(), words, args);
}

bool InJapanese() { return platform::DisplayLanguage() == platform::Language::kJapanese; }

std::string FileProblemCause(const platform::FileProblem& problem) {
  constexpr Words kMissing{"no such file", "ファイルがありません"};
  constexpr Words kNoPermission{"permission denied", "読む権限がありません"};
  constexpr Words kNotRegular{"not a regular file", "通常のファイルではありません"};
  switch (problem.kind) {
    case platform::FileProblemKind::kMissing:
      return Say(kMissing);
    case platform::FileProblemKind::kNoPermission:
      return Say(kNoPermission);
    case platform::FileProblemKind::kNotRegular:
      return Say(kNotRegular);
    default:
      return problem.cause;
  }
}

}  // namespace cw
