#include "picture/text_render.h"
#include "picture/messages.h"

#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "text/utf8.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <mutex>

// The font's places besides the program's own folder, set by the build
// (none on Windows, where the program carries it).
#ifndef CROSSWALK_FONT_SYSTEM_PATH
#define CROSSWALK_FONT_SYSTEM_PATH ""
#endif
#ifndef CROSSWALK_FONT_INSTALL_PATH
#define CROSSWALK_FONT_INSTALL_PATH ""
#endif

namespace cw {

namespace {

constexpr char32_t kDiamond = 0x25C6;  // the replacement's shape, for a font without it
// A font file larger than this is not the pictures' font (ipaexg.ttf has 6 MB).
constexpr std::uint64_t kFontLimit = 64u << 20;

// FreeType's 26.6 fixed point to whole pixels.
std::int64_t Round26(std::int64_t v) { return (v + 32) >> 6; }
int Ceil26(long v) { return static_cast<int>((v + 63) >> 6); }

// The colour's channel c blended over `dst` with coverage `a` (0..255).
std::uint8_t Blend(std::uint8_t dst, double colour, int a) {
  const int value = static_cast<int>(std::clamp(colour, 0.0, 255.0) + 0.5);
  return static_cast<std::uint8_t>((dst * (255 - a) + value * a + 127) / 255);
}

// The Hershey font's stand-in for the text: printable ASCII as it is,
// every other character "?".
std::string AsciiOnly(std::string_view utf8) {
  std::string out;
  for (const char32_t c : DecodeUtf8(utf8)) {
    out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  return out;
}

// The Hershey font's scale for an em of `pixel_size` pixels: its capitals
// are 22 pixels high at scale 1, a TrueType font's about 0.73 em.
double HersheyScale(int pixel_size) { return pixel_size / 30.0; }

}  // namespace

std::vector<char32_t> DecodeUtf8(std::string_view utf8) {
  std::vector<char32_t> out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    // As the console's conversion: one U+FFFD for each byte that starts no
    // character.
    const text::Utf8Char c = text::DecodeUtf8(utf8.substr(i));
    out.push_back(c.code);
    i += c.valid ? c.length : 1;
  }
  return out;
}

// ---- FontFace ----

namespace {

// One rendered glyph: its coverage (empty for a blank one), placed by its
// left and top edge from the pen on the baseline.
struct Glyph {
  cv::Mat cover;  // CV_8U, 0 to 255
  int left = 0;
  int top = 0;
  std::int64_t advance = 0;  // 26.6
};

// Blends the glyph's coverage over the image in `colour`, with the pen at
// `pen` (26.6) on the baseline `baseline`; only what falls inside is drawn.
void Blit(cv::Mat& bgr, const Glyph& glyph, std::int64_t pen, int baseline,
          const cv::Scalar& colour) {
  if (glyph.cover.empty()) return;
  const std::int64_t left = Round26(pen) + glyph.left;
  const std::int64_t top = static_cast<std::int64_t>(baseline) - glyph.top;
  const std::int64_t r0 = std::max<std::int64_t>(0, -top);
  const std::int64_t r1 = std::min<std::int64_t>(glyph.cover.rows, bgr.rows - top);
  const std::int64_t c0 = std::max<std::int64_t>(0, -left);
  const std::int64_t c1 = std::min<std::int64_t>(glyph.cover.cols, bgr.cols - left);
  for (std::int64_t r = r0; r < r1; ++r) {
    const std::uint8_t* cover = glyph.cover.ptr<std::uint8_t>(static_cast<int>(r));
    cv::Vec3b* row = bgr.ptr<cv::Vec3b>(static_cast<int>(top + r));
    for (std::int64_t k = c0; k < c1; ++k) {
      const int a = cover[k];
      if (a == 0) continue;
      cv::Vec3b& px = row[left + k];
      for (int ch = 0; ch < 3; ++ch) px[ch] = Blend(px[ch], colour[ch], a);
    }
  }
}

}  // namespace

struct FontFace::State {
  std::vector<std::uint8_t> bytes;  // the file: FreeType reads the face from it
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  mutable std::mutex mutex;
  mutable int size = 0;          // the pixel size last set
  bool has_replacement = false;  // the font has U+FFFD

  ~State() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }

  void SetSize(int pixel_size) const {
    if (pixel_size != size) {
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
      size = pixel_size;
    }
  }

  // The glyph index for `c`. In a font without U+FFFD, its place is the
  // diamond's (Draw cuts the question mark out of it), else "?".
  FT_UInt Index(char32_t c) const {
    FT_UInt index = FT_Get_Char_Index(face, c);
    if (index == 0 && c == text::kReplacement) index = FT_Get_Char_Index(face, kDiamond);
    if (index == 0 && c == text::kReplacement) index = FT_Get_Char_Index(face, '?');
    return index;
  }

  // Loads the glyph into the face's slot, emboldened when asked; false when
  // the font cannot give it.
  bool LoadGlyph(FT_UInt index, bool bold) const {
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0) return false;
    if (bold) FT_GlyphSlot_Embolden(face->glyph);
    return true;
  }

  // Loads and renders the glyph; false when the font cannot give it.
  bool Render(FT_UInt index, bool bold, Glyph* glyph) const {
    if (!LoadGlyph(index, bold)) return false;
    FT_GlyphSlot slot = face->glyph;
    glyph->advance = slot->advance.x;
    glyph->cover.release();
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return true;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.rows == 0 || bitmap.width == 0 ||
        bitmap.pitch <= 0) {
      return true;  // nothing to draw: its advance only
    }
    glyph->left = slot->bitmap_left;
    glyph->top = slot->bitmap_top;
    glyph->cover = cv::Mat(static_cast<int>(bitmap.rows), static_cast<int>(bitmap.width), CV_8U,
                           bitmap.buffer, static_cast<std::size_t>(bitmap.pitch))
                       .clone();
    return true;
  }

  // The glyph of `c` at `pixel_size` (the size set). U+FFFD in a font
  // without it is drawn as it looks: a diamond with a question mark cut out.
  bool RenderChar(char32_t c, int pixel_size, bool bold, Glyph* glyph) const {
    const FT_UInt index = Index(c);
    if (!Render(index, bold, glyph)) return false;
    if (c != text::kReplacement || has_replacement || index != FT_Get_Char_Index(face, kDiamond) ||
        glyph->cover.empty()) {
      return true;
    }
    SetSize(std::max(1, pixel_size * 3 / 5));
    Glyph mark;
    const bool marked = Render(FT_Get_Char_Index(face, '?'), true, &mark);
    SetSize(pixel_size);
    if (!marked || mark.cover.empty()) return true;
    const cv::Point at((glyph->cover.cols - mark.cover.cols) / 2,
                       (glyph->cover.rows - mark.cover.rows) / 2);
    const cv::Rect hole =
        cv::Rect(at, mark.cover.size()) & cv::Rect(cv::Point(0, 0), glyph->cover.size());
    if (hole.area() == 0) return true;
    cv::Mat inside = glyph->cover(hole);
    const cv::Mat kept = 255 - mark.cover(hole - at);
    cv::multiply(inside, kept, inside, 1.0 / 255);
    return true;
  }
};

FontFace::FontFace(std::unique_ptr<State> state) : state_(std::move(state)) {}
FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::Load(const std::string& path, std::string* error) {
  auto state = std::make_unique<State>();
  platform::FileProblem problem;
  if (!platform::ReadRegularFile(path, kFontLimit, &state->bytes, &problem)) {
    *error = problem.cause;
    return nullptr;
  }
  if (FT_Init_FreeType(&state->library) != 0) {
    state->library = nullptr;
    *error = "FreeType cannot start";
    return nullptr;
  }
  if (FT_New_Memory_Face(state->library, state->bytes.data(),
                         static_cast<FT_Long>(state->bytes.size()), 0, &state->face) != 0) {
    state->face = nullptr;
    *error = "not a font FreeType can read";
    return nullptr;
  }
  if (!FT_IS_SCALABLE(state->face)) {
    *error = "not a scalable font";
    return nullptr;
  }
  state->has_replacement = FT_Get_Char_Index(state->face, text::kReplacement) != 0;
  return std::unique_ptr<FontFace>(new FontFace(std::move(state)));
}

bool FontFace::HasGlyph(char32_t c) const {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  return FT_Get_Char_Index(state_->face, c) != 0;
}

TextExtent FontFace::Measure(std::string_view utf8, int pixel_size, bool bold) const {
  TextExtent extent;
  if (pixel_size <= 0) return extent;
  const std::lock_guard<std::mutex> lock(state_->mutex);
  state_->SetSize(pixel_size);
  const FT_Size_Metrics& metrics = state_->face->size->metrics;
  extent.ascent = Ceil26(metrics.ascender);
  extent.descent = Ceil26(-metrics.descender);
  std::int64_t pen = 0;
  for (const char32_t c : DecodeUtf8(utf8)) {
    if (state_->LoadGlyph(state_->Index(c), bold)) pen += state_->face->glyph->advance.x;
  }
  extent.width =
      static_cast<int>(std::min<std::int64_t>(Round26(pen), std::numeric_limits<int>::max()));
  return extent;
}

void FontFace::Draw(cv::Mat& bgr, std::string_view utf8, cv::Point origin, int pixel_size,
                    const cv::Scalar& colour, bool bold) const {
  CV_Assert(bgr.type() == CV_8UC3);
  if (pixel_size <= 0) return;
  const std::lock_guard<std::mutex> lock(state_->mutex);
  state_->SetSize(pixel_size);
  // The pen in 26.6 fixed point, wide enough for any origin.
  std::int64_t pen = static_cast<std::int64_t>(origin.x) * 64;
  Glyph glyph;
  for (const char32_t c : DecodeUtf8(utf8)) {
    if (!state_->RenderChar(c, pixel_size, bold, &glyph)) continue;
    Blit(bgr, glyph, pen, origin.y, colour);
    pen += glyph.advance;
  }
}

// ---- TextPainter ----

TextExtent TextPainter::Measure(std::string_view utf8, int pixel_size, bool bold) const {
  if (face_ != nullptr) return face_->Measure(utf8, pixel_size, bold);
  int baseline = 0;
  const cv::Size size = cv::getTextSize(AsciiOnly(utf8), cv::FONT_HERSHEY_SIMPLEX,
                                        HersheyScale(pixel_size), bold ? 2 : 1, &baseline);
  return {size.width, size.height, baseline};
}

void TextPainter::Draw(cv::Mat& bgr, std::string_view utf8, cv::Point origin, int pixel_size,
                       const cv::Scalar& colour, bool bold) const {
  if (face_ != nullptr) {
    face_->Draw(bgr, utf8, origin, pixel_size, colour, bold);
    return;
  }
  cv::putText(bgr, AsciiOnly(utf8), origin, cv::FONT_HERSHEY_SIMPLEX, HersheyScale(pixel_size),
              colour, bold ? 2 : 1, cv::LINE_AA);
}

// ---- The pictures' font ----

std::vector<std::string> FontCandidates() {
  std::vector<std::string> candidates;
  const std::string exe = platform::ExecutablePath();
  const std::size_t slash = exe.find_last_of("/\\");
  if (slash != std::string::npos) {
    // With the separator the system gave ("\\" on Windows), for messages.
    candidates.push_back(exe.substr(0, slash + 1) + "fonts" + exe[slash] + kFontFileName);
  }
  for (const std::string place : {CROSSWALK_FONT_SYSTEM_PATH, CROSSWALK_FONT_INSTALL_PATH}) {
    if (!place.empty() &&
        std::find(candidates.begin(), candidates.end(), place) == candidates.end()) {
      candidates.push_back(place);
    }
  }
  return candidates;
}

namespace {

struct PictureFont {
  std::unique_ptr<FontFace> face;
  std::string path;
};

const PictureFont& LoadPictureFont() {
  static const PictureFont font = [] {
    PictureFont found;
    std::string unusable;  // the first font file found that would not load
    for (const std::string& path : FontCandidates()) {
      std::string error;
      found.face = FontFace::Load(path, &error);
      if (found.face != nullptr) {
        found.path = path;
        return found;
      }
      std::error_code ec;
      if (unusable.empty() && std::filesystem::exists(platform::Utf8Path(path), ec)) {
        unusable = path + ": " + error;
      }
    }
    std::string places;
    for (const std::string& place : FontCandidates()) {
      if (!places.empty()) places += ", ";
      places += place;
    }
    const std::string warning = unusable.empty() ? Say(picture_messages::kNoFont, {places})
                                                 : Say(picture_messages::kUnusableFont, {unusable});
    platform::WriteText(platform::Stream::kErr, warning + "\n");
    return found;
  }();
  return font;
}

}  // namespace

const TextPainter& PictureText() {
  static const TextPainter painter(LoadPictureFont().face.get());
  return painter;
}

const std::string& PictureFontPath() { return LoadPictureFont().path; }

}  // namespace cw
