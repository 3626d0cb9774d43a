#include "locate/locate.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace cw {
namespace {

// A photograph of random colours: every window differs from every other, so
// a template cut from it matches only where it was cut.
cv::Mat NoisePhoto(int width, int height, unsigned seed) {
  cv::Mat image(height, width, CV_8UC3);
  cv::RNG rng(seed);
  rng.fill(image, cv::RNG::UNIFORM, 0, 256);
  return image;
}

NamedImage Named(const std::string& name, const cv::Mat& image) {
  NamedImage item;
  item.name = name;
  item.path = "../input/x/" + name + ".JPG";
  item.image = image;
  return item;
}

bool SameImage(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

struct WidenCase {
  const char* what;
  cv::Point top_left;
  cv::Point bottom_right;
  int x_m, y_m;
  PixelBox expected;
};

void ExpectWidened(const WidenCase& c) {
  SCOPED_TRACE(c.what);
  const PixelBox box = WidenBox(c.top_left, c.bottom_right, c.x_m, c.y_m);
  EXPECT_EQ(box.x_min, c.expected.x_min);
  EXPECT_EQ(box.y_min, c.expected.y_min);
  EXPECT_EQ(box.x_max, c.expected.x_max);
  EXPECT_EQ(box.y_max, c.expected.y_max);
}

// Boxes on an 800 x 600 photograph.
TEST(WidenBoxTest, MarginsAndClamps) {
  struct Box {
    const char* what;
    cv::Point top_left;
    cv::Point bottom_right;
    PixelBox expected;
  };
  const Box boxes[] = {
      {"box inside, both margins apply", {300, 360}, {540, 460}, {100, 354, 740, 466}},
      {"left and bottom clamps", {40, 500}, {280, 600}, {0, 494, 480, 599}},
      {"template as large as the photograph", {0, 0}, {800, 600}, {0, 0, 799, 599}},
      {"top clamp", {300, 3}, {540, 100}, {100, 0, 740, 106}},
      {"right reaches the width exactly", {300, 100}, {600, 200}, {100, 94, 799, 206}},
      {"right reaches the last column unclamped", {300, 100}, {599, 200}, {100, 94, 799, 206}},
      {"right one short of the last column", {300, 100}, {598, 200}, {100, 94, 798, 206}},
  };
  for (const Box& b : boxes)
    ExpectWidened({b.what, b.top_left, b.bottom_right, 800, 600, b.expected});
  EXPECT_FALSE(WidenBox({300, 360}, {540, 460}, 800, 600).empty());
}

// Photographs too small for a margin, and boxes left empty.
TEST(WidenBoxTest, SmallPhotographs) {
  const WidenCase cases[] = {
      {"under 100 rows: no vertical margin", {10, 20}, {30, 40}, 80, 99, {0, 20, 50, 40}},
      {"under 4 columns: no horizontal margin", {1, 200}, {2, 300}, 3, 400, {1, 196, 2, 304}},
      {"one pixel wide: empty", {0, 0}, {1, 1}, 1, 50, {0, 0, 0, 1}},
      {"one pixel high: empty", {2, 0}, {3, 1}, 50, 1, {0, 0, 15, 0}},
      {"one-pixel template, last column, narrow photograph", {2, 0}, {3, 1}, 3, 50, {2, 0, 2, 1}},
  };
  for (const WidenCase& c : cases) ExpectWidened(c);
  EXPECT_TRUE(WidenBox({0, 0}, {1, 1}, 1, 50).empty());
  EXPECT_TRUE(WidenBox({2, 0}, {3, 1}, 50, 1).empty());
  EXPECT_TRUE(WidenBox({2, 0}, {3, 1}, 3, 50).empty());
}

TEST(ChooseTemplateTest, HighestWinsEarliestOnATie) {
  EXPECT_EQ(ChooseTemplate({0.5}), 0u);
  EXPECT_EQ(ChooseTemplate({0.5, 0.9, 0.9, 0.3}), 1u);
  EXPECT_EQ(ChooseTemplate({0.9, 0.5, 0.9}), 0u);
  EXPECT_EQ(ChooseTemplate({-0.2, -0.1, -0.3}), 1u);
  // Exact comparison: a score one ulp higher wins.
  EXPECT_EQ(ChooseTemplate({0.75, std::nextafter(0.75, 1.0)}), 1u);
}

TEST(MatchTemplateBestTest, FindsTheCutOutsOwnPosition) {
  const cv::Mat photo = NoisePhoto(90, 70, 1);
  const cv::Rect where(37, 22, 25, 14);
  const TemplateMatch m = MatchTemplateBest(photo, photo(where).clone(), cv::TM_CCOEFF_NORMED);
  EXPECT_EQ(m.max_loc, where.tl());
  EXPECT_GT(m.max_val, 0.999);
}

TEST(MatchTemplateBestTest, EqualScoresTakeTheFirstInRowOrder) {
  // A flat template scores 1 at every position: the top-left one is taken.
  const cv::Mat photo = NoisePhoto(40, 30, 2);
  const cv::Mat flat(5, 4, CV_8UC3, cv::Scalar(90, 120, 30));
  const TemplateMatch m = MatchTemplateBest(photo, flat, cv::TM_CCOEFF_NORMED);
  EXPECT_EQ(m.max_loc, cv::Point(0, 0));
  EXPECT_EQ(m.max_val, 1.0);
}

TEST(LocateTest, CutsTheWidenedBoxAndScalesItToThePhotographsSize) {
  // 120 x 200: margins 30 and 2. The template's box (50, 60)-(70, 80)
  // widens to columns 20..99 and rows 58..81.
  const cv::Mat photo = NoisePhoto(120, 200, 3);
  const std::vector<NamedImage> templates = {Named("t", photo(cv::Rect(50, 60, 20, 20)).clone())};
  LocateTrace trace;
  const cv::Mat out = cw_locate(Named("p", photo), templates, cv::TM_CCOEFF_NORMED, &trace);
  EXPECT_EQ(trace.template_index, 0);
  EXPECT_EQ(trace.matched, cv::Rect(50, 60, 20, 20));
  EXPECT_EQ(trace.widened, cv::Rect(20, 58, 80, 24));
  EXPECT_GT(trace.score, 0.999);
  ASSERT_EQ(out.size(), photo.size());
  cv::Mat expected;
  cv::resize(photo(cv::Range(58, 82), cv::Range(20, 100)), expected, cv::Size(120, 200), 0, 0,
             cv::INTER_LINEAR);
  EXPECT_TRUE(SameImage(out, expected));
}

TEST(LocateTest, TemplateAsLargeAsThePhotographDropsTheLastColumnAndRow) {
  const cv::Mat photo = NoisePhoto(48, 36, 4);
  const std::vector<NamedImage> templates = {Named("t", photo.clone())};
  LocateTrace trace;
  const cv::Mat out = cw_locate(Named("p", photo), templates, cv::TM_CCOEFF_NORMED, &trace);
  EXPECT_EQ(trace.widened, cv::Rect(0, 0, 47, 35));
  cv::Mat expected;
  cv::resize(photo(cv::Rect(0, 0, 47, 35)), expected, photo.size(), 0, 0, cv::INTER_LINEAR);
  EXPECT_TRUE(SameImage(out, expected));
}

TEST(LocateTest, BestTemplateWinsAndTheEarliestOnATie) {
  const cv::Mat photo = NoisePhoto(100, 80, 5);
  const cv::Mat good = photo(cv::Rect(30, 40, 22, 18)).clone();
  const cv::Mat other = photo(cv::Rect(60, 10, 22, 18)).clone();
  // Unrelated patterns score well below a template cut from the photograph.
  const std::vector<NamedImage> templates = {
      Named("noise1", NoisePhoto(20, 20, 6)), Named("good", good),
      Named("noise2", NoisePhoto(30, 12, 7)), Named("good_again", good.clone()),
      Named("noise3", NoisePhoto(9, 25, 8)),
  };
  LocateTrace trace;
  cw_locate(Named("p", photo), templates, cv::TM_CCOEFF_NORMED, &trace);
  EXPECT_EQ(trace.template_index, 1);
  EXPECT_EQ(trace.matched, cv::Rect(30, 40, 22, 18));

  // Two cut-outs that both match perfectly: the first listed wins, whichever
  // finishes first.
  const std::vector<NamedImage> both = {Named("noise", NoisePhoto(20, 20, 9)),
                                        Named("other", other), Named("good", good)};
  // The scores straight from OpenCV; the first of the highest is expected.
  std::vector<double> scores;
  for (const NamedImage& t : both) {
    cv::Mat map;
    cv::matchTemplate(photo, t.image, map, cv::TM_CCOEFF_NORMED);
    double best = 0.0;
    cv::minMaxLoc(map, nullptr, &best);
    scores.push_back(best);
  }
  const auto first_best = std::max_element(scores.begin(), scores.end()) - scores.begin();
  cw_locate(Named("p", photo), both, cv::TM_CCOEFF_NORMED, &trace);
  EXPECT_EQ(trace.template_index, static_cast<int>(first_best));
  EXPECT_EQ(trace.score, scores[trace.template_index]);
}

TEST(LocateTest, ManyTemplatesGiveTheSameResultAsOneAfterAnother) {
  const cv::Mat photo = NoisePhoto(160, 120, 10);
  std::vector<NamedImage> templates;
  for (int i = 0; i < 12; ++i) {
    cv::Mat t = photo(cv::Rect(5 + 11 * i, 3 + 8 * i, 18, 14)).clone();
    cv::RNG rng(100 + i);
    cv::Mat noise(t.size(), CV_8UC3);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 40 + 10 * (i % 5));
    cv::add(t, noise, t);  // every template a little worse than a perfect match
    templates.push_back(Named("t" + std::to_string(i), t));
  }
  // One after another, straight from OpenCV: the first of the highest
  // scores, its box widened by 160 // 4 = 40 columns and 120 // 100 = 1 row.
  std::vector<double> scores;
  std::vector<cv::Point> locs;
  for (const NamedImage& t : templates) {
    cv::Mat map;
    cv::matchTemplate(photo, t.image, map, cv::TM_CCOEFF_NORMED);
    double score = 0.0;
    cv::Point loc;
    cv::minMaxLoc(map, nullptr, &score, nullptr, &loc);
    scores.push_back(score);
    locs.push_back(loc);
  }
  const std::size_t best =
      static_cast<std::size_t>(std::max_element(scores.begin(), scores.end()) - scores.begin());
  const int x_min = std::max(0, locs[best].x - 40);
  const int y_min = std::max(0, locs[best].y - 1);
  const int x_max = std::min(locs[best].x + 18 + 40, 159);
  const int y_max = std::min(locs[best].y + 14 + 1, 119);
  cv::Mat expected;
  cv::resize(photo(cv::Range(y_min, y_max), cv::Range(x_min, x_max)), expected, photo.size(), 0, 0,
             cv::INTER_LINEAR);
  for (int run = 0; run < 5; ++run) {
    LocateTrace trace;
    const cv::Mat out = cw_locate(Named("p", photo), templates, cv::TM_CCOEFF_NORMED, &trace);
    EXPECT_EQ(trace.template_index, static_cast<int>(best));
    EXPECT_TRUE(SameImage(out, expected));
  }
}

TEST(LocateTest, DegenerateCutOutIsEmpty) {
  const cv::Mat tiny(1, 1, CV_8UC3, cv::Scalar(1, 2, 3));
  EXPECT_TRUE(cw_locate(Named("p", NoisePhoto(1, 40, 11)), {Named("t", tiny)}, cv::TM_CCOEFF_NORMED)
                  .empty());
  EXPECT_TRUE(cw_locate(Named("p", NoisePhoto(40, 1, 12)), {Named("t", tiny)}, cv::TM_CCOEFF_NORMED)
                  .empty());
}

std::string RunErrorText(const NamedImage& photo, const std::vector<NamedImage>& templates) {
  try {
    cw_locate(photo, templates, cv::TM_CCOEFF_NORMED);
  } catch (const RunError& e) {
    return e.what();
  }
  return "(no RunError)";
}

TEST(LocateTest, RunErrors) {
  const NamedImage photo = Named("p", NoisePhoto(40, 30, 13));
  const NamedImage fits = Named("fits", NoisePhoto(10, 10, 14));

  NamedImage broken = Named("broken", cv::Mat());
  const std::string undecodable = RunErrorText(photo, {fits, broken});
  EXPECT_NE(undecodable.find(broken.path), std::string::npos) << undecodable;
  EXPECT_NE(undecodable.find("decoded"), std::string::npos) << undecodable;

  for (const cv::Size size : {cv::Size(41, 10), cv::Size(10, 31), cv::Size(41, 31)}) {
    const NamedImage big = Named("big", NoisePhoto(size.width, size.height, 15));
    const std::string larger = RunErrorText(photo, {fits, big});
    EXPECT_NE(larger.find(big.path), std::string::npos) << larger;
    EXPECT_NE(larger.find(photo.path), std::string::npos) << larger;
    EXPECT_NE(larger.find(std::to_string(size.width) + "x" + std::to_string(size.height)),
              std::string::npos)
        << larger;
    EXPECT_NE(larger.find("40x30"), std::string::npos) << larger;
  }
  // As large as the photograph in both directions still fits.
  EXPECT_EQ(RunErrorText(photo, {Named("same", NoisePhoto(40, 30, 16))}), "(no RunError)");
}

}  // namespace
}  // namespace cw
