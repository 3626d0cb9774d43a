#include "text/utf8.h"

namespace cw::text {

Utf8Char DecodeUtf8(std::string_view bytes) {
  const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  Utf8Char bad{false, kReplacement, 1};
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {true, lead, 1};
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return bad;  // a continuation byte, C0, C1 or F5 to FF
  }
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xBF;
    if (i >= bytes.size() || byte(i) < lo || byte(i) > hi) {
      bad.length = i;
      return bad;
    }
    value = (value << 6) | (byte(i) & 0x3F);
  }
  return {true, value, length};
}

std::size_t Utf8CharLength(std::string_view text, std::size_t at) {
  const Utf8Char c = DecodeUtf8(text.substr(at));
  return c.valid ? c.length : 0;
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = Utf8CharLength(text, at);
    if (n == 0) {
      out += kReplacementUtf8;
      ++at;
    } else {
      out.append(text.substr(at, n));
      at += n;
    }
  }
  return out;
}

bool IsUnprintable(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

bool MapCharacters(std::string_view utf8,
                   const std::function<bool(std::string_view, std::string*)>& convert,
                   std::string* out) {
  out->clear();
  bool whole = true;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t n = Utf8CharLength(utf8, at);
    if (n == 0) {
      out->push_back('?');
      whole = false;
      ++at;
      continue;
    }
    const std::string_view character = utf8.substr(at, n);
    if (n == 1 || !convert) {
      out->append(character);
    } else if (!convert(character, out)) {
      out->push_back('?');
      whole = false;
    }
    at += n;
  }
  return whole;
}

}  // namespace cw::text
