// What the decoders of each format share: the warnings of one decode, the
// messages, imread's size check and the final turn by the orientation.
// Internal to the decode module.
#pragma once

#include "lang/words.h"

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

// The decoders' words, English and Japanese side by side.
inline constexpr Words kEndsEarly{"the file ends early; measured as far as it decodes",
                                  "ファイルが途中で終わっています。読み取れた所まで測りました"};
inline constexpr Words kNoMemory{"not enough memory to decode it",
                                 "画像を読み取るメモリーが足りません"};
inline constexpr Words kDamaged{"its data is damaged in places; measured as it decodes",
                                "データが所々壊れています。読み取れたとおりに測りました"};
inline constexpr Words kPngFault{
    "the PNG decoder passed over a fault in it; measured as it decodes",
    "PNG の読み取りで誤りを飛ばしました。読み取れたとおりに測りました"};
inline constexpr Words kEmptyFile{"the file is empty", "ファイルが空です"};
inline constexpr Words kUnknownFormat{"not an image format this program can read",
                                      "このプログラムが読める画像の形式ではありません"};
inline constexpr Words kNotRead{"it is {1} {2} image, which this program does not read",
                                "{2} の画像で、このプログラムは読みません"};
inline constexpr Words kTooLargeToDecode{"it is too large to decode", "大きすぎて読み取れません"};
// {1} JPEG or PNG; {2} the library's own words, as it gives them.
inline constexpr Words kCutInHeader{"the file ends early, inside its {1} header",
                                    "ファイルが {1} のヘッダーの途中で終わっています"};
inline constexpr Words kCutInData{"the file ends early and its {1} data cannot be decoded",
                                  "ファイルが途中で終わっていて、{1} のデータを読み取れません"};
inline constexpr Words kCutInDataSaying{
    "the file ends early and its {1} data cannot be decoded ({2})",
    "ファイルが途中で終わっていて、{1} のデータを読み取れません ({2})"};
inline constexpr Words kHeaderNotReadable{"its {1} header cannot be read ({2})",
                                          "{1} のヘッダーを読めません ({2})"};
inline constexpr Words kDataNotDecodableSaying{"its {1} data cannot be decoded ({2})",
                                               "{1} のデータを読み取れません ({2})"};
inline constexpr Words kDataNotDecodable{"its {1} data cannot be decoded",
                                         "{1} のデータを読み取れません"};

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
