#include "picture/text_render.h"

#include "platform/process.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <fstream>
#include <limits>
#include <string_view>

namespace cw {
namespace {

// The build puts the font in fonts/ beside this test, as the Windows zip
// puts it beside the program.
const FontFace& Face() {
  static const std::unique_ptr<FontFace> face = [] {
    std::string error;
    std::unique_ptr<FontFace> loaded = FontFace::Load(FontCandidates().at(0), &error);
    if (loaded == nullptr) ADD_FAILURE() << FontCandidates().at(0) << ": " << error;
    return loaded;
  }();
  if (face == nullptr) throw std::runtime_error("no font");
  return *face;
}

constexpr int kSize = 20;
const cv::Scalar kWhite(255, 255, 255);

// The ink of text drawn in white on black: the pixels it changed.
cv::Mat Ink(const cv::Mat& image) {
  cv::Mat gray;
  cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
  return gray > 0;
}

cv::Mat Drawn(const TextPainter& painter, const std::string& text, cv::Size size, cv::Point origin,
              int pixel_size = kSize, bool bold = false) {
  cv::Mat image(size, CV_8UC3, cv::Scalar(0, 0, 0));
  painter.Draw(image, text, origin, pixel_size, kWhite, bold);
  return image;
}

bool Same(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF) == 0; }

TEST(DecodeUtf8, GivesCodePointsAndOneReplacementPerBadByte) {
  struct Case {
    std::string text;
    std::u32string code_points;
  };
  const Case cases[] = {
      {"", U""},
      {"Ab 1", U"Ab 1"},
      {"\xE6\xA8\xAA\xE6\x96\xAD", U"横断"},
      {"\xC3\xA9\xF0\x9F\x98\x80", U"é😀"},
      {"a\xFF"
       "b",
       U"a\uFFFDb"},                            // a byte that starts nothing
      {"\xE6\xA8", U"\uFFFD\uFFFD"},            // cut at the end
      {"\xC0\xAF", U"\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
  };
  for (const Case& c : cases) {
    const std::vector<char32_t> got = DecodeUtf8(c.text);
    EXPECT_EQ(std::u32string(got.begin(), got.end()), c.code_points) << c.text;
  }
}

TEST(FontFace, TheBuildsFontIsBesideTheProgramAndHasJapanese) {
  const std::string exe = platform::ExecutablePath();
  const std::string first = FontCandidates().at(0);
  EXPECT_EQ(first.substr(0, exe.find_last_of("/\\") + 1),
            exe.substr(0, exe.find_last_of("/\\") + 1));
  EXPECT_TRUE(PictureText().HasFont());
  EXPECT_EQ(PictureFontPath(), first);
  for (const char32_t c : std::u32string_view(U"横断歩道写真摩耗率アイウ")) {
    EXPECT_TRUE(Face().HasGlyph(c)) << static_cast<unsigned>(c);
  }
}

TEST(FontFace, FilesThatAreNoFontAreRefusedWithTheirCause) {
  std::string error;
  EXPECT_EQ(FontFace::Load("no/such/font.ttf", &error), nullptr);
  EXPECT_FALSE(error.empty());
  const std::string junk = ::testing::TempDir() + "junk.ttf";
  std::ofstream(junk, std::ios::binary) << "not a font at all";
  error.clear();
  EXPECT_EQ(FontFace::Load(junk, &error), nullptr);
  EXPECT_EQ(error, "not a font FreeType can read");
}

TEST(TextPainter, DrawsInTheBoxItMeasuresAndBlendsTheColour) {
  const TextPainter font(&Face());
  const TextPainter hershey(nullptr);
  for (const TextPainter* painter : {&font, &hershey}) {
    const std::string text = "Ag 12";
    const TextExtent extent = painter->Measure(text, kSize);
    ASSERT_GT(extent.width, 0);
    ASSERT_GT(extent.ascent, kSize / 2);
    const cv::Point origin(40, 50);
    const cv::Mat image = Drawn(*painter, text, {200, 100}, origin);
    const cv::Rect ink = cv::boundingRect(Ink(image));
    ASSERT_GT(ink.area(), 0);
    // Inside the measured box, give or take the antialiasing's pixel.
    EXPECT_GE(ink.x, origin.x - 2);
    EXPECT_LE(ink.x + ink.width, origin.x + extent.width + 2);
    EXPECT_GE(ink.y, origin.y - extent.ascent - 1);
    EXPECT_LE(ink.y + ink.height, origin.y + extent.descent + 1);
    // Strokes' insides are fully covered: the colour itself (the Hershey
    // font's one-pixel lines nearly so).
    double top = 0;
    cv::minMaxLoc(image.reshape(1), nullptr, &top);
    EXPECT_GE(top, painter == &font ? 255 : 240);
  }
  // Coverage blends: red over grey gives pixels between the two.
  cv::Mat grey(60, 120, CV_8UC3, cv::Scalar(100, 100, 100));
  font.Draw(grey, "Ag", {10, 40}, 30, cv::Scalar(0, 0, 255));
  bool between = false;
  for (auto it = grey.begin<cv::Vec3b>(); it != grey.end<cv::Vec3b>(); ++it) {
    const cv::Vec3b p = *it;
    EXPECT_EQ(p[0], p[1]);
    EXPECT_LE(p[0], 100);
    EXPECT_GE(p[2], 100);
    between = between || (p[0] > 0 && p[0] < 100);
  }
  EXPECT_TRUE(between);
}

TEST(TextPainter, TextOverTheBordersIsClipped) {
  const TextPainter font(&Face());
  const std::string text = "\xE6\xA8\xAA\xE6\x96\xAD Wg";
  const cv::Size size(60, 30);
  struct Case {
    cv::Point origin;
    int pixel_size;
    bool some_ink;
  };
  const Case cases[] = {
      {{-15, 20}, kSize, true},                                   // off the left edge
      {{45, 20}, kSize, true},                                    // off the right edge
      {{5, 8}, kSize, true},                                      // off the top
      {{5, 35}, kSize, true},                                     // only the descender's row inside
      {{-1000, -1000}, kSize, false},                             // nowhere near
      {{100000, 100000}, kSize, false},                           // far past the corner
      {{std::numeric_limits<int>::max() - 5, 20}, kSize, false},  // no overflow at the ends
      {{std::numeric_limits<int>::min(), std::numeric_limits<int>::min()}, kSize, false},
      {{-40, 200}, 400, true},  // larger than the image
  };
  for (const Case& c : cases) {
    const cv::Mat image = Drawn(font, text, size, c.origin, c.pixel_size);
    EXPECT_EQ(image.size(), size);
    EXPECT_EQ(cv::countNonZero(Ink(image)) > 0, c.some_ink) << c.origin;
  }
  // A clipped drawing is the unclipped one's part: drawn into a larger
  // image and cut out, it is the same.
  const cv::Mat large = Drawn(font, text, {100, 70}, {5, 40});
  const cv::Mat part = Drawn(font, text, {60, 30}, {-15, 20});
  EXPECT_TRUE(Same(large(cv::Rect(20, 20, 60, 30)), part));
}

TEST(TextPainter, JapaneseDrawsInkAndWidthGrowsWithTheText) {
  const TextPainter font(&Face());
  const TextPainter hershey(nullptr);
  // Every Japanese character draws ink of its own, full-width.
  const std::string words[] = {"\xE6\xA8\xAA", "\xE6\x96\xAD", "\xE6\xAD\xA9", "\xE9\x81\x93",
                               "\xE3\x82\xA2"};  // 横 断 歩 道 ア
  for (const std::string& w : words) {
    EXPECT_GT(cv::countNonZero(Ink(Drawn(font, w, {40, 40}, {5, 30}))), 20) << w;
    EXPECT_NEAR(font.Measure(w, kSize).width, kSize, 1) << w;
  }
  // Different characters draw differently (no box for every one).
  EXPECT_FALSE(
      Same(Drawn(font, words[0], {40, 40}, {5, 30}), Drawn(font, words[1], {40, 40}, {5, 30})));

  for (const TextPainter* painter : {&font, &hershey}) {
    int last = 0;
    std::string text;
    for (const std::string& w : {std::string("a"), std::string("W"), words[0], std::string(" "),
                                 words[4], std::string("1")}) {
      text += w;
      const int width = painter->Measure(text, kSize).width;
      EXPECT_GT(width, last) << text;
      last = width;
    }
    EXPECT_GT(painter->Measure("abc", 2 * kSize).width, painter->Measure("abc", kSize).width);
    EXPECT_GT(painter->Measure("abc", kSize, true).width, painter->Measure("abc", kSize).width - 1);
  }
}

TEST(TextPainter, BadUtf8DrawsTheReplacementAndHersheyDrawsAQuestionMark) {
  const TextPainter font(&Face());
  const cv::Mat bad = Drawn(font, "a\xFF", {60, 40}, {5, 30});
  EXPECT_TRUE(Same(bad, Drawn(font, "a\xEF\xBF\xBD", {60, 40}, {5, 30})));
  EXPECT_FALSE(Same(bad, Drawn(font, "a", {60, 40}, {5, 30})));
  EXPECT_FALSE(Same(bad, Drawn(font, "a?", {60, 40}, {5, 30})));
  // IPAex Gothic has no U+FFFD: it is drawn as it looks, a diamond with a
  // question mark cut out of it, so some of the plain diamond's ink is gone.
  ASSERT_FALSE(Face().HasGlyph(0xFFFD));
  const cv::Mat diamond = Drawn(font, "a\xE2\x97\x86", {60, 40}, {5, 30});  // U+25C6
  EXPECT_LT(cv::countNonZero(Ink(bad)), cv::countNonZero(Ink(diamond)));
  EXPECT_GT(cv::countNonZero(Ink(bad)), cv::countNonZero(Ink(diamond)) / 2);
  EXPECT_EQ(font.Measure("a\xFF", kSize).width, font.Measure("a\xE2\x97\x86", kSize).width);

  // Without a font, every non-ASCII character is one "?".
  const TextPainter hershey(nullptr);
  EXPECT_TRUE(Same(Drawn(hershey,
                         "\xE6\xA8\xAA"
                         "a\xFF",
                         {80, 40}, {5, 30}),
                   Drawn(hershey, "?a?", {80, 40}, {5, 30})));
  EXPECT_EQ(hershey.Measure("\xE6\xA8\xAA", kSize).width, hershey.Measure("?", kSize).width);
}

TEST(TextPainter, BoldInksMore) {
  const TextPainter font(&Face());
  const int plain = cv::countNonZero(Ink(Drawn(font, "count 12", {160, 40}, {5, 30})));
  const int bold = cv::countNonZero(Ink(Drawn(font, "count 12", {160, 40}, {5, 30}, kSize, true)));
  EXPECT_GT(bold, plain);
}

}  // namespace
}  // namespace cw
