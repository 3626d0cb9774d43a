// What the decoders of each format share: the warnings of one decode, the
// messages, imread's size check and the final turn by the orientation.
// Internal to the decode module.
#pragma once

#include "decode/decode.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cw::decode_internal {

// Warnings of one decode, one line per kind.
class Warnings {
 public:
  void Add(const std::string& kind, const std::string& line) {
    for (const auto& k : kinds_) {
      if (k == kind) return;
    }
    kinds_.push_back(kind);
    lines_.push_back(line);
  }
  std::vector<std::string> Take() { return std::move(lines_); }

 private:
  std::vector<std::string> kinds_;
  std::vector<std::string> lines_;
};

inline constexpr const char kEndsEarly[] = "the file ends early; measured as far as it decodes";
inline constexpr const char kNoMemory[] = "not enough memory to decode it";

// A library's message without its line end, trailing spaces and full stop.
std::string Trimmed(const char* text);

// imread's size check (validateInputImageSize); empty when it passes.
std::string CheckSize(std::int64_t width, std::int64_t height);

// The decoded image turned as its orientation says, with the warnings the
// decode gave.
DecodedImage Finished(int orientation, cv::Mat image, Warnings* warnings);

inline std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint32_t Be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

}  // namespace cw::decode_internal
