// The scene generator: the views from above stay the scenes they were, and
// the eye-level views carry the truth they were drawn with.
#include "scene_gen/scene.h"
#include "scene_gen/street.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
    SceneSpec scene;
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
    const Scene s = RenderScene(c.scene);
    EXPECT_EQ(Hash(s.image), c.hash) << "seed " << c.scene.seed;
  }
  EXPECT_EQ(Hash(RenderTemplate(5900, cv::Size(800, 600), cv::Size(600, 175))),
            0xa1aef64557e86e05ULL);
}

// A street scene small enough for a test, with its camera fixed: level
// (no yaw or roll), in the row's middle, overcast and with nothing over
// the crossing unless asked.
StreetSpec Street(View view, std::uint64_t seed) {
  StreetSpec s;
  s.view = view;
  s.width = 640;
  s.height = 480;
  s.seed = seed;
  s.yaw_deg = 0.0;
  s.roll_deg = 0.0;
  s.offset = 0.0;
  s.lighting = static_cast<int>(Lighting::kOvercast);
  s.occluder = 0;
  return s;
}

TEST(StreetScene, CountsTheStripesTheFrameShows) {
  // The frame's half-width on the road grows with the distance, so a wide
  // crossing seen from close by is cut; from far away it is all there.
  struct Case {
    int stripes;
    double distance, pitch;
    bool cut, fewer;  // fewer: some stripe shows less than half of itself
  };
  const Case cases[] = {{5, 12.0, 8.0, false, false},
                        {12, 20.0, 5.0, false, false},
                        {12, 4.0, 18.0, true, true},
                        {10, 4.5, 16.0, true, false}};
  for (const Case& c : cases) {
    StreetSpec street = Street(View::kEye, 7);
    street.stripes = c.stripes;
    street.distance = c.distance;
    street.pitch_deg = c.pitch;
    const StreetTruth t = RenderStreetScene(street).truth;
    SCOPED_TRACE(testing::Message() << c.stripes << " stripes at " << c.distance << " m");
    EXPECT_EQ(t.stripes, c.stripes);
    EXPECT_EQ(t.cut, c.cut);
    EXPECT_EQ(t.design_count, t.stripes_in_frame + 1);
    ASSERT_EQ(t.stripe_in_frame_share.size(), static_cast<std::size_t>(c.stripes));
    if (!c.cut) {
      EXPECT_EQ(t.stripes_in_frame, c.stripes);
      continue;
    }
    // Level, in the middle: the frame cuts both ends alike, so the stripes
    // it shows are the middle ones, at least half of each.
    EXPECT_EQ(t.stripes_in_frame < c.stripes, c.fewer);
    EXPECT_GE(t.stripes_in_frame, 2);
    const int first = (c.stripes - t.stripes_in_frame) / 2;
    for (int i = 0; i < c.stripes; ++i) {
      const double share = t.stripe_in_frame_share[static_cast<std::size_t>(i)];
      const bool counted = i >= first && i < first + t.stripes_in_frame;
      EXPECT_EQ(share >= 0.5, counted) << "stripe " << i << " share " << share;
    }
  }
}

TEST(StreetScene, WearInThePlaneIsTheShareDrawn) {
  for (double wear : {0.0, 0.2, 0.45, 0.7}) {
    StreetSpec street = Street(View::kDriver, 11);
    street.wear = wear;
    street.distance = 14.0;
    street.pitch_deg = 7.0;
    const StreetTruth t = RenderStreetScene(street).truth;
    EXPECT_NEAR(t.wear_all_percent, wear * 100.0, 0.05) << wear;
    // The whole row is in the frame: its wear is the row's.
    EXPECT_FALSE(t.cut);
    EXPECT_DOUBLE_EQ(t.wear_percent, t.wear_all_percent);
  }
}

TEST(StreetScene, StripesAreWhereTheTruthPutsThem) {
  // Unworn paint at each stripe's middle is brighter than the asphalt in
  // the middle of the gap beside it, as the camera sees them.
  StreetSpec street = Street(View::kEye, 3);
  street.wear = 0.0;
  street.stripes = 6;
  street.distance = 6.0;
  street.pitch_deg = 14.0;
  const StreetScene s = RenderStreetScene(street);
  const StreetTruth& t = s.truth;
  ASSERT_FALSE(t.cut);
  cv::Mat grey;
  cv::cvtColor(s.image, grey, cv::COLOR_BGR2GRAY);
  cv::blur(grey, grey, cv::Size(3, 3));
  // Points of the row by their share across it (0: first stripe's left
  // edge, 1: last stripe's right edge) and along it (0 near, 1 far).
  auto at = [&](double across, double along) {
    const cv::Point2d near = t.row_corners[0] + (t.row_corners[1] - t.row_corners[0]) * across;
    const cv::Point2d far = t.row_corners[3] + (t.row_corners[2] - t.row_corners[3]) * across;
    const cv::Point2d p = near + (far - near) * along;
    return static_cast<int>(grey.at<unsigned char>(cv::Point(cvRound(p.x), cvRound(p.y))));
  };
  const double period = t.stripe_width + t.gap;
  const double total = t.stripes * t.stripe_width + (t.stripes - 1) * t.gap;
  for (int i = 0; i + 1 < t.stripes; ++i) {
    const double stripe = (i * period + t.stripe_width / 2) / total;
    const double gap = (i * period + t.stripe_width + t.gap / 2) / total;
    EXPECT_GT(at(stripe, 0.5), at(gap, 0.5) + 40) << "stripe " << i;
  }
}

TEST(StreetScene, SomethingOverTheCrossingIsNamed) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    StreetSpec street = Street(View::kEye, seed);
    street.distance = 7.0;
    street.pitch_deg = 12.0;
    EXPECT_FALSE(RenderStreetScene(street).truth.hidden) << seed;
    street.occluder = 1;  // a car
    EXPECT_TRUE(RenderStreetScene(street).truth.hidden) << seed;
  }
}

TEST(StreetScene, IsAPureFunctionOfItsDescription) {
  StreetSpec street;
  street.width = 800;
  street.height = 600;
  street.seed = 42;
  const StreetScene a = RenderStreetScene(street);
  const StreetScene b = RenderStreetScene(street);
  EXPECT_EQ(Hash(a.image), Hash(b.image));
  EXPECT_EQ(a.truth.wear_percent, b.truth.wear_percent);
  EXPECT_EQ(a.truth.pitch_deg, b.truth.pitch_deg);
  street.seed = 43;
  EXPECT_NE(Hash(RenderStreetScene(street).image), Hash(a.image));
  street.view = View::kDriver;
  EXPECT_NE(Hash(RenderStreetScene(street).image), Hash(a.image));
}

#ifdef CROSSWALK_SCENE_EXE
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int RunScene(const std::string& args) {
  return std::system((std::string(CROSSWALK_SCENE_EXE) + " " + args + " >/dev/null 2>&1").c_str());
}

TEST(SceneCli, AboveIsTheDefaultAndStreetViewsAddTheirColumns) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("cw_scene_cli_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const std::string base = " --count 2 --seed 4 --size 320x240 --no-gps";
  ASSERT_EQ(RunScene("--out " + (dir / "a").string() + base), 0);
  ASSERT_EQ(RunScene("--out " + (dir / "b").string() + base + " --view above"), 0);
  for (const char* f : {"truth.csv", "input/crosswalk/crossing_01.JPG",
                        "input/crosswalk/crossing_02.JPG", "input/template/template_01.JPG"}) {
    EXPECT_EQ(ReadAll(dir / "a" / f), ReadAll(dir / "b" / f)) << f;
  }
  const std::string common = "name,stripes,design_count,true_wear,width,height,seed,tilt_deg\n";
  EXPECT_EQ(ReadAll(dir / "a" / "truth.csv").substr(0, common.size()), common);

  ASSERT_EQ(
      RunScene("--out " + (dir / "e").string() + base + " --view eye --sizes 320x240,400x300"), 0);
  std::istringstream truth(ReadAll(dir / "e" / "truth.csv"));
  std::string header, row;
  std::getline(truth, header);
  EXPECT_EQ(header,
            "name,stripes,design_count,true_wear,width,height,seed,tilt_deg,view,cut,"
            "stripes_in_frame,wear_all,camera_height_m,pitch_deg,yaw_deg,roll_deg,distance_m,"
            "offset_m,focal_mm,hidden,lighting,quality,near_left_x,near_left_y,near_right_x,"
            "near_right_y,far_right_x,far_right_y,far_left_x,far_left_y");
  int rows = 0;
  while (std::getline(truth, row)) {
    ++rows;
    EXPECT_NE(row.find(rows == 1 ? ",320,240," : ",400,300,"), std::string::npos) << row;
    EXPECT_NE(row.find(",eye,"), std::string::npos) << row;
  }
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(RunScene("--out " + (dir / "x").string() + " --view sideways"), 2 << 8);
  std::filesystem::remove_all(dir);
}
#endif

}  // namespace
}  // namespace cw::scene
