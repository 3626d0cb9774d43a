// Micro-benchmarks of the stages of one photograph's measurement: decoding,
// localisation with one template, conditioning, the scan axis, the stripe
// measurement and the whole MeasurePhoto.
//
//   crosswalk-stages-bench [benchmark flags] [--config=FILE] [PHOTO.JPG TEMPLATE.JPG...]
//
// Without files it draws a 4032 x 3024 crossing of its own and cuts a
// 1200 x 500 template out of a second drawing. Each stage runs with one
// thread (threads:1, OpenCV's and oneTBB's threads limited to one: the
// stage's cost) and with all cores (threads:N: its latency); times are wall
// times.
#include "config/run_config.h"
#include "app/crosswalk.h"
#include "decode/decode.h"
#include "batch/photo_io.h"
#include "condition/condition.h"
#include "config/tuning.h"
#include "locate/locate.h"
#include "measure/scan_axis.h"
#include "scene_gen/scene.h"
#include "types.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Inputs {
  std::vector<std::uint8_t> photo_bytes;
  cw::NamedImage photo;        // decoded
  cw::NamedImage photo_coded;  // bytes only, as the batch holds it
  std::vector<cw::NamedImage> templates;
  cw::RunConfig config;
  cw::Tuning tuning;
  cw::ConditionParams params;
  cw::PipelineContext context;
  cv::Mat img_resize;
  cw::ConditionedImages binary;
  cw::ScanLine line;
  bool has_line = false;
};

Inputs* g_inputs = nullptr;

cw::NamedImage Decoded(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  cw::NamedImage image;
  image.name = name;
  image.path = name;
  image.image = cw::DecodeImage(bytes).image;
  if (image.image.empty()) {
    std::fprintf(stderr, "crosswalk-stages-bench: %s cannot be decoded\n", name.c_str());
    std::exit(1);
  }
  return image;
}

std::vector<std::uint8_t> ReadOrDie(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!cw::ReadImageFile(path, &bytes, &error)) {
    std::fprintf(stderr, "crosswalk-stages-bench: %s: %s\n", path.c_str(), error.c_str());
    std::exit(1);
  }
  return bytes;
}

void Prepare(Inputs* in, const std::string& config_path, const std::vector<std::string>& files) {
  if (config_path.empty()) {
    in->config = cw::RunConfig::FromValues(1.0, 3, 80, 0.2, 0.5, 0.7, 0.5);
  } else {
    std::string error;
    if (!cw::ReadRunConfig(config_path, &in->config, &error)) {
      std::fprintf(stderr, "crosswalk-stages-bench: %s\n", error.c_str());
      std::exit(1);
    }
  }
  if (files.empty()) {
    cw::scene::SceneSpec params;
    params.width = 4032;
    params.height = 3024;
    params.stripes = 8;
    cv::imencode(".jpg", cw::scene::RenderScene(params).image, in->photo_bytes,
                 {cv::IMWRITE_JPEG_QUALITY, 92});
    const cv::Mat cut = cw::scene::RenderTemplate(2, {4032, 3024}, {1200, 500});
    std::vector<std::uint8_t> bytes;
    cv::imencode(".jpg", cut, bytes, {cv::IMWRITE_JPEG_QUALITY, 92});
    in->templates.push_back(Decoded("template", bytes));
  } else {
    in->photo_bytes = ReadOrDie(files[0]);
    for (std::size_t i = 1; i < files.size(); ++i) {
      in->templates.push_back(Decoded(files[i], ReadOrDie(files[i])));
    }
  }
  if (in->templates.empty()) {
    std::fputs("crosswalk-stages-bench: give at least one template after the photograph\n", stderr);
    std::exit(2);
  }
  in->photo = Decoded(files.empty() ? std::string("photo") : files[0], in->photo_bytes);
  in->photo_coded.name = in->photo.name;
  in->photo_coded.path = in->photo.path;
  in->photo_coded.bytes = in->photo_bytes;

  in->tuning = cw::ResolveTuning(in->config);
  in->context =
      cw::MakePipelineContext(in->tuning, in->templates, cw::methods[cw::kRunMethod].code, true);

  const std::vector<cw::NamedImage> first{in->templates[0]};
  in->img_resize = cw::cw_locate(in->photo, first, cv::TM_CCOEFF_NORMED);
  if (in->img_resize.empty()) {
    std::fputs("crosswalk-stages-bench: the cut-out is empty\n", stderr);
    std::exit(1);
  }
  in->params = {in->tuning.s_thresh.Get(), in->tuning.num_morpho_iter.Get()};
  in->binary = cw::Condition(in->img_resize, in->context.gamma_table, in->params);
  in->has_line = cw::PCA(in->binary.closed, &in->line);
}

// Limits OpenCV's and oneTBB's threads for one benchmark run.
class Threads {
 public:
  explicit Threads(int n)
      : previous_(cv::getNumThreads()),
        limit_(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(n)) {
    cv::setNumThreads(n);
  }
  ~Threads() { cv::setNumThreads(previous_); }

 private:
  int previous_;
  tbb::global_control limit_;
};

void BM_Decode(benchmark::State& state) {
  const Threads threads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    cv::Mat image = cw::DecodeImage(g_inputs->photo_bytes).image;
    benchmark::DoNotOptimize(image.data);
  }
}

void BM_LocateOneTemplate(benchmark::State& state) {
  const Threads threads(static_cast<int>(state.range(0)));
  const std::vector<cw::NamedImage> first{g_inputs->templates[0]};
  for (auto _ : state) {
    cv::Mat cut = cw::cw_locate(g_inputs->photo, first, cv::TM_CCOEFF_NORMED);
    benchmark::DoNotOptimize(cut.data);
  }
}

void BM_Condition(benchmark::State& state) {
  const Threads threads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    cw::ConditionedImages out =
        cw::Condition(g_inputs->img_resize, g_inputs->context.gamma_table, g_inputs->params);
    benchmark::DoNotOptimize(out.closed.data);
  }
}

void BM_PCA(benchmark::State& state) {
  const Threads threads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    cw::ScanLine line;
    benchmark::DoNotOptimize(cw::PCA(g_inputs->binary.closed, &line));
    benchmark::DoNotOptimize(line);
  }
}

void BM_Counter(benchmark::State& state) {
  const Threads threads(static_cast<int>(state.range(0)));
  if (!g_inputs->has_line) {
    state.SkipWithError("the closed binary image has no white pixel");
    return;
  }
  for (auto _ : state) {
    cw::MeasurementResult result = cw::crosswalk().counter(
        g_inputs->binary.closed, g_inputs->binary.plain, g_inputs->line, g_inputs->tuning);
    benchmark::DoNotOptimize(result);
  }
}

// The whole measurement from the file's bytes, with every template given.
void BM_MeasurePhoto(benchmark::State& state) {
  const Threads threads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    cw::PhotoOutcome outcome = cw::MeasurePhoto(g_inputs->photo_coded, g_inputs->context);
    benchmark::DoNotOptimize(outcome);
  }
  state.SetLabel(std::to_string(g_inputs->templates.size()) + " templates");
}

void Register(const char* name, void (*fn)(benchmark::State&)) {
  const int all = static_cast<int>(tbb::info::default_concurrency());
  auto* b = benchmark::RegisterBenchmark(name, fn);
  b->ArgName("threads")->Arg(1);
  if (all > 1) b->Arg(all);
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string config_path;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--config=", 0) == 0) {
      config_path = arg.substr(9);
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "crosswalk-stages-bench: unknown option %s\n", arg.c_str());
      return 2;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() == 1) {
    std::fputs(
        "usage: crosswalk-stages-bench [benchmark flags] [--config=FILE] "
        "[PHOTO.JPG TEMPLATE.JPG...]\n",
        stderr);
    return 2;
  }
  auto inputs = std::make_unique<Inputs>();
  Prepare(inputs.get(), config_path, files);
  g_inputs = inputs.get();
  std::printf("photograph %dx%d, %zu bytes; %zu template(s), the first %dx%d\n",
              g_inputs->photo.image.cols, g_inputs->photo.image.rows, g_inputs->photo_bytes.size(),
              g_inputs->templates.size(), g_inputs->templates[0].image.cols,
              g_inputs->templates[0].image.rows);

  Register("decode", BM_Decode);
  Register("cw_locate/one_template", BM_LocateOneTemplate);
  Register("Condition", BM_Condition);
  Register("PCA", BM_PCA);
  Register("counter", BM_Counter);
  Register("MeasurePhoto", BM_MeasurePhoto);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
