// The program's own messages in the user's language. Each module keeps its
// messages in one place (its `messages.h`), every one as a Words pair,
// English and Japanese side by side; Say() gives the one of the display
// language (platform/language.h) with its blanks filled.
//
// A blank is {1} to {9}, so that a translation can put the names and
// figures in its own order. The texts the measuring's design fixes (the
// console's six messages, the progress displays, the report's lines) are
// never Words: they stay as they are in every language.
#pragma once

#include "platform/files.h"
#include "platform/language.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace cw {

struct Words {
  std::string_view en;
  std::string_view ja;
};

// The pattern with {1} .. {9} replaced by the arguments in their order
// (a blank without an argument, and any other brace, stays as it is).
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args = {});

// The words in `language`, filled.
std::string Say(platform::Language language, const Words& words,
                std::initializer_list<std::string_view> args = {});

// The words in the display language, filled.
std::string Say(const Words& words, std::initializer_list<std::string_view> args = {});

// True when the display language is Japanese.
bool InJapanese();

// The cause of a file that cannot be read, in the display language: the
// program's own words for a missing file, one it may not read and one that
// is not a regular file; otherwise the cause as the system gives it (on
// Windows already in the user's language).
std::string FileProblemCause(const platform::FileProblem& problem);

}  // namespace cw
