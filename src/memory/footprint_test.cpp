#include "memory/footprint.h"

#include "condition/condition.h"
#include "locate/cross_corr.h"
#include "locate/locate.h"
#include "memory/buffer_cache.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace cw {
namespace {

// The model against what the images alive actually reach, on a small
// photograph. A match's model also counts what lies outside OpenCV's
// allocator (one channel of a tile in bytes, the column sums, the DFT's own
// tables: at most a tenth more and 2 MB), which this count does not see;
// the benchmark holds the model against the resident size.
TEST(Footprint, CoversWhatAMatchAndTheConditioningHold) {
  BufferCache* cache = BufferCache::InstallAsDefault(std::size_t{1} << 20, 0);
  struct Case {
    int width, height, templ_width, templ_height;
  };
  const Case cases[] = {{1008, 756, 300, 125}, {756, 1008, 300, 125}, {640, 480, 600, 400}};
  for (const Case& c : cases) {
    cv::Mat photo(c.height, c.width, CV_8UC3);
    cv::randu(photo, 0, 255);
    const cv::Mat templ = photo(cv::Rect(0, 0, c.templ_width, c.templ_height)).clone();
    const std::size_t before = cache->live_bytes();
    cache->ResetPeak();
    MatchTemplateBest(photo, templ, cv::TM_CCOEFF_NORMED);
    const std::uint64_t match = cache->peak_live_bytes() - before;
    const std::uint64_t model = MatchBytes({c.width, c.height}, {c.templ_width, c.templ_height});
    EXPECT_GE(model, match) << c.width << "x" << c.height;
    EXPECT_LE(model, match + match / 10 + (std::uint64_t{5} << 19)) << c.width << "x" << c.height;

    cache->ResetPeak();
    {
      const cv::Mat cut =
          resize(c.width, c.height, photo(cv::Rect(5, 5, c.width / 2, c.height / 2)));
      const ConditionedImages images =
          Condition(cut, BuildGammaTable(1.5), ConditionParams{100, 3});
    }
    const std::uint64_t after = cache->peak_live_bytes() - before;
    const std::uint64_t base = PhotoBaseBytes({c.width, c.height}, 0);
    EXPECT_GE(base, after + photo.total() * photo.elemSize()) << c.width << "x" << c.height;
  }
}

// The localisation's own matching of several templates together, with its
// spectra kept or made for the photograph, within the matches admitted; the
// kept spectra within their own figure.
TEST(Footprint, CoversTheTemplatesMatchedTogether) {
  BufferCache* cache = BufferCache::InstallAsDefault(std::size_t{1} << 20, 0);
  const int width = 1008;
  const int height = 756;
  cv::Mat photo(height, width, CV_8UC3);
  cv::randu(photo, 0, 255);
  const std::vector<ImageSize> sizes = {{300, 125}, {296, 122}, {150, 62}};
  std::vector<NamedImage> templates;
  for (const ImageSize& s : sizes) {
    NamedImage t;
    t.image = photo(cv::Rect(7, 9, s.width, s.height)).clone();
    templates.push_back(t);
  }
  const std::uint64_t match = LargestMatchBytes({width, height}, sizes);
  for (const bool keep : {false, true}) {
    for (const int slots : {1, 2, 3}) {
      SpectrumStore store;
      if (keep) {
        const std::size_t empty = cache->live_bytes();
        MatchTemplates(photo, templates, cv::TM_CCOEFF_NORMED, slots, &store);
        EXPECT_LE(cache->live_bytes() - empty, KeptSpectraBytes({width, height}, sizes));
        EXPECT_EQ(store.kept_bytes(), KeptSpectraBytes({width, height}, sizes));
      }
      const std::size_t before = cache->live_bytes();
      cache->ResetPeak();
      MatchTemplates(photo, templates, cv::TM_CCOEFF_NORMED, slots, keep ? &store : nullptr);
      const std::uint64_t peak = cache->peak_live_bytes() - before;
      EXPECT_LE(peak, static_cast<std::uint64_t>(slots) * match)
          << "slots " << slots << (keep ? ", kept" : "");
    }
  }
}

TEST(Footprint, LargestMatchAmongTemplates) {
  EXPECT_EQ(LargestMatchBytes({100, 100}, {}), 0u);
  EXPECT_EQ(LargestMatchBytes({100, 100}, {{10, 10}, {50, 50}}), MatchBytes({100, 100}, {10, 10}));
  // 12 MP, three templates: the figures of the header.
  EXPECT_EQ(MatchBytes({4032, 3024}, {1200, 500}), 229191988u);
  EXPECT_NEAR(static_cast<double>(PhotoBaseBytes({4032, 3024}, 1400000)), 232e6, 2e6);
}

}  // namespace
}  // namespace cw
