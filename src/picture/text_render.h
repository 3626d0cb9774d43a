// Text for the inspection pictures: UTF-8 drawn into a BGR image with a
// TrueType or OpenType font through FreeType, each glyph's coverage blended
// over the image in the text's colour and clipped to the image. The
// pictures' font is IPAex Gothic (ipaexg.ttf), which has Japanese; it is
// looked for once, beside the program first (fonts/ipaexg.ttf, the layout
// of the Windows zip), then, on Linux, where Debian installs it and where
// this build installs it. Without a font the text is drawn with OpenCV's Hershey font,
// which has printable ASCII only: every other character becomes "?".
#pragma once

#include <opencv2/core.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cw {

// The pictures' font file's name.
inline constexpr const char* kFontFileName = "ipaexg.ttf";

// The code points of UTF-8 text: each byte that does not start a
// well-formed character (a stray byte, an overlong or cut sequence, a
// surrogate) gives one U+FFFD, as the console's conversion gives one "?".
std::vector<char32_t> DecodeUtf8(std::string_view utf8);

// The extent of a line of text at a pixel size: its advance width, and how
// far it reaches above and below its baseline.
struct TextExtent {
  int width = 0;
  int ascent = 0;
  int descent = 0;
};

// One loaded font face. Safe to use from several threads at once (FreeType
// is not: its calls are serialised inside).
class FontFace {
 public:
  // Loads the font file at `path` (UTF-8), read whole into memory. Null,
  // with *error saying why, when it cannot be read or is not a font.
  static std::unique_ptr<FontFace> Load(const std::string& path, std::string* error);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  // True when the font has a glyph of its own for `c`.
  bool HasGlyph(char32_t c) const;

  // The line's extent at `pixel_size` (the em's height in pixels); `bold`
  // widens every stroke.
  TextExtent Measure(std::string_view utf8, int pixel_size, bool bold = false) const;

  // Draws the line with its baseline starting at `origin`; what falls
  // outside the image is left out. A character the font lacks draws the
  // font's empty box, except U+FFFD, drawn as it looks (a diamond with a
  // question mark cut out) when the font has no glyph for it.
  void Draw(cv::Mat& bgr, std::string_view utf8, cv::Point origin, int pixel_size,
            const cv::Scalar& colour, bool bold = false) const;

 private:
  struct State;
  explicit FontFace(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Draws the pictures' text: with a font face when there is one, otherwise
// with the Hershey font at about the same size.
class TextPainter {
 public:
  // Without a face (null), the Hershey font.
  explicit TextPainter(const FontFace* face) : face_(face) {}

  bool HasFont() const { return face_ != nullptr; }
  TextExtent Measure(std::string_view utf8, int pixel_size, bool bold = false) const;
  void Draw(cv::Mat& bgr, std::string_view utf8, cv::Point origin, int pixel_size,
            const cv::Scalar& colour, bool bold = false) const;

 private:
  const FontFace* face_;
};

// Where the pictures' font is looked for, in order: fonts/ beside the
// program, then (a Linux build) Debian's place and this build's install
// place.
std::vector<std::string> FontCandidates();

// The pictures' painter: the first candidate font that loads, loaded on
// the first call. When none does, one warning on standard error, and the
// Hershey font.
const TextPainter& PictureText();

// The file PictureText() took its font from; empty when it has none.
const std::string& PictureFontPath();

}  // namespace cw
