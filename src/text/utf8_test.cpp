#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace cw::text {
namespace {

// The shortest form of a code point, written out from the definition.
std::string Encode(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

TEST(DecodeUtf8, TableOfCases) {
  struct Case {
    const char* bytes;
    bool valid;
    char32_t code;       // when valid
    std::size_t length;  // the bytes taken, good or bad
    const char* why;
  };
  const Case cases[] = {
      {"a", true, 'a', 1, "ASCII"},
      {"\x7f", true, 0x7F, 1, "DEL is a character (the report refuses it later)"},
      {"\xc2\x80", true, 0x80, 2, "the first two-byte character"},
      {"\xdf\xbf", true, 0x7FF, 2, "the last two-byte character"},
      {"\xe0\xa0\x80", true, 0x800, 3, "the first three-byte character"},
      {"\xe6\xa8\xaa", true, 0x6A2A, 3, "a kanji"},
      {"\xef\xbf\xbd", true, 0xFFFD, 3, "U+FFFD itself"},
      {"\xf0\x90\x80\x80", true, 0x10000, 4, "the first four-byte character"},
      {"\xf4\x8f\xbf\xbf", true, 0x10FFFF, 4, "the last code point"},
      {"\xe2\x80\xae", true, 0x202E, 3,
       "RIGHT-TO-LEFT OVERRIDE decodes (it is printable text's job)"},
      {"\xe2\x81\xa6", true, 0x2066, 3, "LEFT-TO-RIGHT ISOLATE"},
      // Overlong forms.
      {"\xc0\xaf", false, 0, 1, "an overlong \"/\": C0 starts nothing"},
      {"\xc1\xbf", false, 0, 1, "C1 starts nothing"},
      {"\xe0\x80\xaf", false, 0, 1, "a three-byte overlong"},
      {"\xe0\x9f\xbf", false, 0, 1, "the last three-byte overlong"},
      {"\xf0\x8f\xbf\xbf", false, 0, 1, "a four-byte overlong"},
      // Surrogates.
      {"\xed\xa0\x80", false, 0, 1, "U+D800"},
      {"\xed\xbf\xbf", false, 0, 1, "U+DFFF"},
      {"\xed\x9f\xbf", true, 0xD7FF, 3, "the last character before the surrogates"},
      // Above U+10FFFF.
      {"\xf4\x90\x80\x80", false, 0, 1, "U+110000"},
      {"\xf5\x80\x80\x80", false, 0, 1, "F5 starts nothing"},
      {"\xff", false, 0, 1, "FF starts nothing"},
      // Stray and cut sequences: the start of a well-formed one is one bad character.
      {"\x80", false, 0, 1, "a lone continuation byte"},
      {"\xe6\xa8", false, 0, 2, "a kanji cut after two of three bytes"},
      {"\xe6\xa8x", false, 0, 2, "cut, then ASCII"},
      {"\xe6", false, 0, 1, "a lead byte alone"},
      {"\xf0\x9f\x98", false, 0, 3, "four bytes cut after three"},
      {"\xf0\x9f\x98\x41", false, 0, 3, "four bytes, the last not a continuation"},
      {"\xc2\xc2\x80", false, 0, 1, "a lead byte where a continuation belongs"},
  };
  for (const Case& c : cases) {
    const Utf8Char got = DecodeUtf8(c.bytes);
    EXPECT_EQ(got.valid, c.valid) << c.why;
    EXPECT_EQ(got.length, c.length) << c.why;
    EXPECT_EQ(got.code, c.valid ? c.code : kReplacement) << c.why;
    EXPECT_EQ(Utf8CharLength(c.bytes, 0), c.valid ? c.length : 0u) << c.why;
  }
}

// Every code point's shortest form decodes to it, and nothing else of one
// or two bytes is taken for a character.
TEST(DecodeUtf8, AgreesWithTheDefinition) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string bytes = Encode(c);
    const Utf8Char got = DecodeUtf8(bytes);
    ASSERT_TRUE(got.valid) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(got.code, c);
    ASSERT_EQ(got.length, bytes.size());
  }
  for (unsigned a = 0x80; a < 0x100; ++a) {
    for (unsigned b = 0; b < 0x100; ++b) {
      const std::string bytes{static_cast<char>(a), static_cast<char>(b)};
      const Utf8Char got = DecodeUtf8(bytes);
      const bool two_byte_form = a >= 0xC2 && a <= 0xDF && b >= 0x80 && b <= 0xBF;
      ASSERT_EQ(got.valid, two_byte_form) << a << " " << b;
      if (got.valid) {
        ASSERT_EQ(Encode(got.code), bytes);
      }
    }
  }
}

// The expected text, written with "#" for each U+FFFD.
std::string WithReplacements(std::string_view marked) {
  std::string out;
  for (const char c : marked) {
    if (c == '#') {
      out += kReplacementUtf8;
    } else {
      out += c;
    }
  }
  return out;
}

TEST(ValidUtf8, EveryByteThatStartsNothingIsOneReplacement) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"横断歩道 ok", "横断歩道 ok"},
      {"a\xff", "a#"},
      {"\xe6\xa8", "##"},  // a cut sequence: one for each byte
      {"\xed\xa0\x80", "###"},
      {"\xf4\x90\x80\x80", "####"},
      {"\xc0\xaf", "##"},
      {"\xe2\x80\xae", "\xe2\x80\xae"},  // well formed: kept (escaping is the output's job)
  };
  for (const auto& [in, marked] : cases) EXPECT_EQ(ValidUtf8(in), WithReplacements(marked)) << in;
}

TEST(IsUnprintable, ControlsAndReordering) {
  for (const char32_t c :
       {0x00u, 0x0Au, 0x1Fu, 0x7Fu, 0x80u, 0x9Bu, 0x9Fu, 0x202Au, 0x202Eu, 0x2066u, 0x2069u}) {
    EXPECT_TRUE(IsUnprintable(c)) << std::hex << static_cast<unsigned>(c);
  }
  for (const char32_t c :
       {0x20u, 0x7Eu, 0xA0u, 0x200Fu, 0x2029u, 0x202Fu, 0x2065u, 0x206Au, 0x3000u, 0xFFFDu}) {
    EXPECT_FALSE(IsUnprintable(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(MapCharacters, ConvertsCharactersAndMarksWhatItCannot) {
  std::string out;
  EXPECT_TRUE(MapCharacters("a横", nullptr, &out));
  EXPECT_EQ(out, "a横");
  EXPECT_FALSE(MapCharacters("a\xe6\xa8z", nullptr, &out));
  EXPECT_EQ(out, "a??z");  // a "?" for each byte of the cut sequence
  // A target that has the kanji as "K" and lacks every other character.
  const auto convert = [](std::string_view c, std::string* text) {
    if (c != "横") return false;
    *text += 'K';
    return true;
  };
  EXPECT_FALSE(MapCharacters("横 断", convert, &out));
  EXPECT_EQ(out, "K ?");
  EXPECT_TRUE(MapCharacters("横", convert, &out));
  EXPECT_EQ(out, "K");
}

}  // namespace
}  // namespace cw::text
