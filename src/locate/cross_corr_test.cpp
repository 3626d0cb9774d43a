#include "locate/cross_corr.h"

#include "locate/template_match.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace cw {
namespace {

cv::Mat Noise(cv::Size size, int channels, unsigned seed, bool smooth = false) {
  cv::Mat image(size, CV_MAKETYPE(CV_8U, channels));
  cv::RNG rng(seed);
  rng.fill(image, cv::RNG::UNIFORM, 0, 256);
  if (smooth) cv::GaussianBlur(image, image, cv::Size(0, 0), 2.0);
  return image;
}

bool SameBits(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  for (int r = 0; r < a.rows; ++r) {
    if (std::memcmp(a.ptr(r), b.ptr(r), a.cols * a.elemSize()) != 0) return false;
  }
  return true;
}

cv::Mat LibraryScores(const cv::Mat& photo, const cv::Mat& templ, int method) {
  cv::Mat scores;
  cv::matchTemplate(photo, templ, scores, method);
  return scores;
}

struct Case {
  const char* name;
  cv::Size photo;
  std::vector<cv::Size> templates;
  int channels;
  int workers;        // 0: the machine's threads
  bool view = false;  // the photograph is a view into a larger image
  bool flat = false;  // the second template holds one value
};

class CrossCorrCase : public ::testing::TestWithParam<Case> {};

// Every template's TM_CCORR map, and after the normalisation its
// TM_CCOEFF_NORMED map, memcmp-equal to the library's, whether its spectrum
// comes from a store or is computed afresh.
TEST_P(CrossCorrCase, SameBitsAsTheLibrary) {
  const Case& c = GetParam();
  cv::Mat photo;
  cv::Mat parent;
  if (c.view) {
    parent = Noise(c.photo + cv::Size(37, 23), c.channels, 7, true);
    photo = parent(cv::Rect(cv::Point(19, 11), c.photo));
  } else {
    photo = Noise(c.photo, c.channels, 7, true);
  }
  std::vector<cv::Mat> templ_images;
  for (std::size_t i = 0; i < c.templates.size(); ++i) {
    // Equal sizes get equal pixels: the same template twice.
    const unsigned seed = 100 + static_cast<unsigned>(c.templates[i].area());
    templ_images.push_back(Noise(c.templates[i], c.channels, seed, true));
  }
  if (c.flat) templ_images[1] = cv::Scalar::all(90);
  std::vector<const cv::Mat*> templates;
  for (const cv::Mat& t : templ_images) templates.push_back(&t);

  std::vector<cv::Mat> library_ccorr;
  std::vector<cv::Mat> library_normed;
  for (const cv::Mat* t : templates) {
    library_ccorr.push_back(LibraryScores(photo, *t, cv::TM_CCORR));
    library_normed.push_back(LibraryScores(photo, *t, cv::TM_CCOEFF_NORMED));
  }
  SpectrumStore store(std::uint64_t{1} << 32);
  for (int pass = 0; pass < 2; ++pass) {  // computing the spectra, then kept
    std::vector<TemplateSpectrum> spectra;
    for (std::size_t i = 0; i < templates.size(); ++i) {
      const cv::Size dft = TilingOf(photo.size(), templates[i]->size()).dft;
      spectra.push_back(pass == 0 ? SpectrumOf(*templates[i], dft)
                                  : store.Get(i, *templates[i], dft));
    }
    const std::vector<cv::Mat> ccorr = CrossCorrelate(photo, templates, spectra, c.workers);
    ASSERT_EQ(ccorr.size(), templates.size());
    for (std::size_t i = 0; i < templates.size(); ++i) {
      SCOPED_TRACE("template " + std::to_string(i) + ", pass " + std::to_string(pass));
      EXPECT_TRUE(SameBits(ccorr[i], library_ccorr[i]));
      cv::Mat normed = ccorr[i].clone();
      NormaliseCcoeffNormed(photo, *templates[i], normed);
      EXPECT_TRUE(SameBits(normed, library_normed[i]));
    }
  }
  EXPECT_GT(store.kept_bytes(), 0u);
}

const Case kCases[] = {
    {"Tiny1x1", {1, 1}, {{1, 1}}, 3, 0},
    {"TemplateAsLargeAsPhoto", {40, 30}, {{40, 30}}, 3, 0},
    {"OneColumnOfScores", {50, 300}, {{50, 20}}, 3, 0},
    {"SmallGrey", {64, 48}, {{5, 7}, {9, 3}}, 1, 0},
    {"ManyTilesGrey", {900, 700}, {{12, 10}, {40, 30}, {12, 10}}, 1, 0},
    {"ManyTilesColour", {900, 700}, {{12, 10}, {40, 30}, {12, 10}}, 3, 0},
    {"ManyTilesOneWorker", {700, 500}, {{20, 15}, {20, 15}}, 3, 1},
    {"ManyTilesTwoWorkers", {700, 500}, {{20, 15}, {21, 15}, {60, 20}}, 3, 2},
    {"SharedFirstTile", {1000, 800}, {{300, 125}, {308, 129}, {150, 62}}, 3, 0},
    {"TwoChannels", {300, 200}, {{30, 20}}, 2, 0},
    {"FourChannels", {300, 200}, {{30, 20}, {30, 20}}, 4, 0},
    {"ViewIntoLargerImage", {500, 400}, {{50, 40}, {120, 35}}, 3, 0, true},
    {"FlatTemplate", {400, 300}, {{40, 30}, {40, 30}}, 3, 0, false, true},
    {"PhoneSizeThreeTemplates", {4032, 3024}, {{1200, 500}, {1232, 516}, {600, 250}}, 3, 0},
    {"PhoneSizeEqualTemplates", {4032, 3024}, {{1200, 500}, {1200, 500}, {1200, 500}}, 3, 0},
    {"PhoneSizeSmallTemplates", {4032, 3024}, {{120, 50}}, 3, 0},
    {"TwoMegapixelsFourTemplates",
     {1600, 1200},
     {{480, 200}, {300, 125}, {480, 200}, {90, 90}},
     3,
     0},
};

INSTANTIATE_TEST_SUITE_P(Table, CrossCorrCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// The library's tiling: blocks of 4.5 templates, at least 256 - template,
// at most the map, rounded up to a DFT size.
TEST(CorrTiling, MatchesTheLibrarysBlocks) {
  const CorrTiling phone = TilingOf({4032, 3024}, {1200, 500});
  EXPECT_EQ(phone.scores, cv::Size(2833, 2525));
  EXPECT_EQ(phone.dft.width, cv::getOptimalDFTSize(2833 + 1199));
  EXPECT_EQ(phone.dft.height, cv::getOptimalDFTSize(2250 + 499));
  EXPECT_EQ(phone.tiles_x, 1);
  EXPECT_EQ(phone.tiles_y, 2);
  const CorrTiling tiny = TilingOf({1, 1}, {1, 1});
  EXPECT_EQ(tiny.dft, cv::Size(2, 1));  // never narrower than 2
  EXPECT_EQ(tiny.tiles_x * tiny.tiles_y, 1);
}

// Equal templates share every tile; templates of different widths with the
// same DFT size and the same height share only the first column of tiles.
TEST(CorrTiling, DistinctTilesAreShared) {
  const cv::Size photo(900, 700);
  const std::size_t one = DistinctTiles(photo, {{12, 10}});
  EXPECT_GT(one, 1u);
  EXPECT_EQ(DistinctTiles(photo, {{12, 10}, {12, 10}, {12, 10}}), one);
  const CorrTiling a = TilingOf(photo, {12, 10});
  const CorrTiling b = TilingOf(photo, {13, 10});
  ASSERT_EQ(a.dft, b.dft);
  ASSERT_NE(a.block.width, b.block.width);
  EXPECT_EQ(DistinctTiles(photo, {{12, 10}, {13, 10}}),
            2 * one - static_cast<std::size_t>(a.tiles_y));
}

// A store keeps each spectrum once, within its limit and the room the gate
// gave beside the cache; beyond them it computes the spectrum afresh and
// keeps nothing. The gate sees it as reclaimable: trimmed after the cache.
TEST(SpectrumStore, KeepsWithinLimitAndRoomAndGivesWayAfterTheCache) {
  const cv::Mat templ = Noise({30, 20}, 3, 3);
  const cv::Size dft(64, 48);
  const std::uint64_t bytes = SpectrumBytes(dft, 3);

  SpectrumStore store(bytes);
  const TemplateSpectrum first = store.Get(0, templ, dft);
  EXPECT_EQ(store.Get(0, templ, dft).get(), first.get());
  EXPECT_EQ(store.kept_bytes(), bytes);
  bool kept = true;
  const TemplateSpectrum other = store.Get(1, templ, dft, &kept);  // past the limit
  EXPECT_FALSE(kept);
  EXPECT_NE(store.Get(1, templ, dft).get(), other.get());
  EXPECT_EQ(store.kept_bytes(), bytes);

  // A fake cache holding `cached` bytes, beside the store in a gate.
  std::uint64_t cached = bytes;
  std::uint64_t cache_room = 0;
  Reclaimable cache;
  cache.held = [&] { return cached; };
  cache.trim_to = [&](std::uint64_t keep) { cached = std::min(cached, keep); };
  cache.room = [&](std::uint64_t room) { cache_room = room; };
  SpectrumStore gated;
  AdmissionGate gate(5 * bytes, gated.ReclaimableWith(cache));
  Admission photo(&gate, 3 * bytes);  // room left: 2 bytes, the cache holds 1
  gated.Get(0, templ, dft, &kept);
  EXPECT_TRUE(kept);
  EXPECT_EQ(gate.in_flight(), 3 * bytes);  // kept spectra are not in flight
  gated.Get(1, templ, dft, &kept);         // no room beside the cache
  EXPECT_FALSE(kept);
  EXPECT_EQ(gated.kept_bytes(), bytes);
  photo.ShrinkTo(2 * bytes);  // the gate tells the new room: the cache's less the store's
  EXPECT_EQ(cache_room, 2 * bytes);
  // A photograph that needs the room: the cache gives way first, then the
  // spectra.
  Admission second(&gate, 2 * bytes);
  EXPECT_EQ(cached, 0u);
  EXPECT_EQ(gated.kept_bytes(), bytes);
  second.ShrinkTo(0);
  Admission third(&gate, 3 * bytes);
  EXPECT_EQ(gated.kept_bytes(), 0u);
}

}  // namespace
}  // namespace cw
