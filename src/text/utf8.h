// The project's one UTF-8 decoder, and the helpers built on it.
//
// A well-formed character is one of the shortest forms of a code point up
// to U+10FFFF that is not a surrogate: overlong forms, surrogates (U+D800
// to U+DFFF), code points above U+10FFFF, stray continuation bytes and
// sequences cut short are not. Where the bytes are not well formed, the
// decoder takes the longest start of a well-formed sequence there (at least
// one byte) as one bad character, the way Unicode recommends counting
// replacement characters.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace cw::text {

// U+FFFD REPLACEMENT CHARACTER, and its UTF-8 bytes.
inline constexpr char32_t kReplacement = 0xFFFD;
inline constexpr const char* kReplacementUtf8 = "\xEF\xBF\xBD";

// One character read from the start of some bytes.
struct Utf8Char {
  bool valid = false;      // the bytes were a well-formed character
  char32_t code = 0;       // its code point; kReplacement when not valid
  std::size_t length = 0;  // the bytes it took (the bad ones when not valid)
};

// Decodes the character at the start of `bytes`, which must not be empty.
Utf8Char DecodeUtf8(std::string_view bytes);

// The length in bytes of the well-formed UTF-8 character at text[at], or 0
// when the byte there does not start one.
std::size_t Utf8CharLength(std::string_view text, std::size_t at);

// Valid UTF-8 unchanged; every byte that does not begin a well-formed
// character becomes U+FFFD (a sequence cut after two bytes gives two).
std::string ValidUtf8(std::string_view text);

// The characters that would break a line or make it read differently from
// what it holds: the C0 and C1 controls, DEL, and the controls that reorder
// text on screen (bidirectional embeddings, overrides and isolates).
bool IsUnprintable(char32_t code);

// Converts UTF-8 text a character at a time into *out: a byte that does
// not start a well-formed character becomes "?", ASCII is copied, and every
// other character is given to `convert`, which appends its bytes in the
// target encoding and returns false when the encoding lacks it (then "?" is
// written). Without `convert` the characters are copied. Returns false when
// anything became "?".
bool MapCharacters(std::string_view utf8,
                   const std::function<bool(std::string_view, std::string*)>& convert,
                   std::string* out);

}  // namespace cw::text
