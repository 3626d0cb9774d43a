// The scene generator: the views from above stay the scenes they were, and
// the eye-level views carry the truth they were drawn with.
#include "scene_gen/scene.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace cw::scene {
namespace {

// FNV-1a over the pixels, for pinning a scene's bytes.
std::uint64_t Hash(const cv::Mat& m) {
  std::uint64_t h = 1469598103934665603ULL;
  for (int y = 0; y < m.rows; ++y) {
    const auto* p = m.ptr<unsigned char>(y);
    for (std::size_t i = 0; i < m.cols * m.elemSize(); ++i) {
      h = (h ^ p[i]) * 1099511628211ULL;
    }
  }
  return h;
}

TEST(SceneFromAbove, PinnedScenesAreByteIdentical) {
  struct Case {
    SceneSpec spec;
    std::uint64_t hash;
  };
  SceneSpec plain;
  plain.width = 800;
  plain.height = 600;
  plain.seed = 5001;
  SceneSpec set = plain;
  set.seed = 42;
  set.stripes = 7;
  set.wear = 0.35;
  set.tilt_deg = 2.0;
  SceneSpec hard = plain;
  hard.width = 640;
  hard.height = 480;
  hard.seed = 3002;
  hard.fade = 0.3;
  hard.patchy = 0.4;
  hard.hard_shadow = 0.5;
  hard.edge_lines = true;
  hard.stop_line = true;
  const Case cases[] = {
      {plain, 0x3f088e78632a97e9ULL}, {set, 0xe72ee386516dfb54ULL}, {hard, 0xc2bb59a12c89a96cULL}};
  for (const Case& c : cases) {
    const Scene s = RenderScene(c.spec);
    EXPECT_EQ(Hash(s.image), c.hash) << "seed " << c.spec.seed;
  }
  EXPECT_EQ(Hash(RenderTemplate(5900, cv::Size(800, 600), cv::Size(600, 175))),
            0xa1aef64557e86e05ULL);
}

}  // namespace
}  // namespace cw::scene
