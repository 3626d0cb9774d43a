// Bytes as lowercase hexadecimal digits, two a byte, so that a test's
// message shows a difference in bytes that are not text.
#pragma once

#include <string>

namespace cw::test {

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace cw::test
