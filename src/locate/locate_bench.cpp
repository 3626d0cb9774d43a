// Localisation and conditioning of one photograph at camera size: a
// generated 4032 x 3024 scene (asphalt noise, a crossing of white stripes, a
// red patch) matched against 1200 x 500 templates cut from it.
#include "locate/condition.h"
#include "locate/locate.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace cw {
namespace {

const cv::Rect kTemplateBox(1410, 1450, 1200, 500);

const cv::Mat& Scene() {
  static const cv::Mat scene = [] {
    cv::Mat image(3024, 4032, CV_8UC3);
    cv::RNG rng(42);
    rng.fill(image, cv::RNG::NORMAL, cv::Scalar(95, 92, 90), cv::Scalar(18, 18, 18));
    for (int x = 1450; x + 60 <= 2600; x += 120) {
      image(cv::Rect(x, 1500, 60, 400)) += cv::Scalar(130, 130, 130);
    }
    image(cv::Rect(300, 2400, 500, 300)).setTo(cv::Scalar(30, 40, 200));
    return image;
  }();
  return scene;
}

std::vector<NamedImage> Templates(int count) {
  std::vector<NamedImage> templates;
  for (int i = 0; i < count; ++i) {
    NamedImage t;
    t.name = "t" + std::to_string(i);
    t.path = t.name + ".JPG";
    // The first is cut where the crossing is; the others elsewhere.
    const cv::Rect box = i == 0 ? kTemplateBox : cv::Rect(200 + 600 * i, 200 + 300 * i, 1200, 500);
    t.image = Scene()(box).clone();
    templates.push_back(t);
  }
  return templates;
}

void BM_Locate(benchmark::State& state) {
  NamedImage photo;
  photo.name = "scene";
  photo.path = "scene.JPG";
  photo.image = Scene();
  const std::vector<NamedImage> templates = Templates(static_cast<int>(state.range(0)));
  LocateTrace trace;
  for (auto _ : state) {
    cv::Mat out = cw_locate(photo, templates, cv::TM_CCOEFF_NORMED, &trace);
    benchmark::DoNotOptimize(out.data);
  }
  state.counters["template"] = trace.template_index;
  state.counters["match_x"] = trace.matched.x;
  state.counters["match_y"] = trace.matched.y;
  state.counters["cut_w"] = trace.widened.width;
  state.counters["cut_h"] = trace.widened.height;
}
BENCHMARK(BM_Locate)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Condition(benchmark::State& state) {
  NamedImage photo;
  photo.path = "scene.JPG";
  photo.image = Scene();
  const cv::Mat img_resize = cw_locate(photo, Templates(1), cv::TM_CCOEFF_NORMED);
  const RunConfig config = RunConfig::FromValues(1.2, state.range(0), 60.0, 0.5, 0.5, 0.7, 0.3);
  const cv::Mat table = MakeGammaTable(config.gamma);
  ConditionedImages out;
  for (auto _ : state) {
    out = Condition(img_resize, table, config);
    benchmark::DoNotOptimize(out.closed.data);
  }
  state.counters["plain_white"] = cv::countNonZero(out.plain);
  state.counters["closed_white"] = cv::countNonZero(out.closed);
  state.counters["w"] = out.closed.cols;
  state.counters["h"] = out.closed.rows;
}
BENCHMARK(BM_Condition)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace cw

BENCHMARK_MAIN();
