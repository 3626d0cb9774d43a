// The floor of a batch: the work no schedule can avoid, timed on its own so
// the batch's wall time can be compared with it on the same machine.
//
//   crosswalk-floor [--mode=pool|serial] [--threads=N] [--fresh-buffers] [--config=FILE]
//                   PHOTO_DIR TEMPLATE_DIR
//
// The photograph files are read into memory and the templates decoded before
// the clock starts, as the batch does before it starts measuring.
//
//   pool    every photograph decoded and matched against every template on
//           one thread pool (N threads, all cores by default): a task per
//           photograph decodes it and then matches its templates as tasks of
//           their own, so idle threads take matches of any photograph.
//   serial  the whole measurement of every photograph (the batch's
//           MeasurePhoto), one photograph after another on one thread, with
//           the time spent decoding shown apart: what one thread does.
//
// OpenCV's own threads are set to 1 in every mode, so each decode and each
// match runs on the thread that calls it.
//
// Like the batch, every mode keeps the large blocks OpenCV frees (a match's
// score map and integral images, a decoded photograph) for the next image of
// the same size, with the same cache and limit. --fresh-buffers returns them
// to the system instead: it shows what the page faults and the zeroing of
// fresh pages cost.
#include "batch/photo_io.h"
#include "bench_util.h"
#include "config/run_config.h"
#include "config/tuning.h"
#include "app/crosswalk.h"
#include "memory/buffer_cache.h"
#include "types.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

using cw::bench::Clock;
using cw::bench::CodedFile;
using cw::bench::SecondsSince;
using cw::bench::Sink;

constexpr char kProgram[] = "crosswalk-floor";

// The paths of a folder's photograph files.
std::vector<std::string> PhotoPaths(const std::string& folder) {
  std::vector<std::string> paths;
  for (const std::string& file : cw::ListPhotoFiles(folder)) paths.push_back(folder + "/" + file);
  return paths;
}

// One match as the localisation makes it: the score map and its maximum.
double MatchOnce(const cv::Mat& image, const cv::Mat& templ) {
  cv::Mat scores;
  cv::matchTemplate(image, templ, scores, cv::TM_CCOEFF_NORMED);
  double max_val = 0.0;
  cv::minMaxLoc(scores, nullptr, &max_val);
  return max_val;
}

double RunPool(const std::vector<CodedFile>& photos, const std::vector<cv::Mat>& templates) {
  const auto start = Clock::now();
  cw::bench::MatchAllPhotos(
      kProgram, photos, templates,
      [](const cv::Mat& image, const cv::Mat& templ) { Sink(MatchOnce(image, templ)); });
  return SecondsSince(start);
}

int RunSerial(const std::vector<CodedFile>& photos, const std::vector<cw::NamedImage>& templates,
              const cw::RunConfig& config) {
  const cw::Tuning tuning = cw::ResolveTuning(config);
  tuning.gamma.Get();  // the floor needs a usable gamma from the start
  const cw::PipelineContext context =
      cw::MakePipelineContext(tuning, templates, cw::methods[cw::kRunMethod].code, true);

  double decode_seconds = 0.0;
  double measure_seconds = 0.0;
  for (const CodedFile& photo : photos) {
    auto start = Clock::now();
    cw::NamedImage named;
    named.name = "photo";
    named.path = photo.path;
    named.image = cw::bench::DecodeOrDie(kProgram, photo);
    decode_seconds += SecondsSince(start);
    start = Clock::now();
    const cw::PhotoOutcome outcome = cw::MeasurePhoto(named, context);
    measure_seconds += SecondsSince(start);
    Sink(outcome.result.wear_rate);
  }
  const double total = decode_seconds + measure_seconds;
  std::printf(
      "serial: %zu photographs x %zu templates on 1 thread: %.3f s "
      "(decode %.3f s, measure %.3f s), %.3f photographs/s\n",
      photos.size(), templates.size(), total, decode_seconds, measure_seconds,
      total > 0 ? static_cast<double>(photos.size()) / total : 0.0);
  return 0;
}

const cw::bench::CommandLine kCommandLine = {
    "usage: crosswalk-floor [--mode=pool|serial] [--threads=N] "
    "[--fresh-buffers] [--config=FILE] PHOTO_DIR TEMPLATE_DIR\n",
    {"pool", "serial"},
    {"config"},
    {"fresh-buffers"}};

}  // namespace

int main(int argc, char** argv) {
  cw::bench::Options options;
  if (!cw::bench::ParseOptions(argc, argv, kCommandLine, &options)) return 2;
  const std::string config_path = options.Value("config");
  const bool fresh = options.Has("fresh-buffers");
  const std::string& mode = options.mode;

  if (mode == "serial") options.threads = 1;
  const cw::bench::PoolLimit pool(options.threads);
  if (!fresh) cw::InstallBufferCacheForThisMachine();

  const cw::bench::Inputs inputs = cw::bench::ReadInputs(kProgram, PhotoPaths(options.folders[0]),
                                                         PhotoPaths(options.folders[1]));
  const std::vector<CodedFile>& photos = inputs.photos;
  const std::vector<cv::Mat>& templates = inputs.templates;
  std::vector<cw::NamedImage> named_templates;
  for (std::size_t t = 0; t < templates.size(); ++t) {
    cw::NamedImage named;
    named.name = "template";
    named.path = inputs.template_paths[t];
    named.image = templates[t];
    named_templates.push_back(std::move(named));
  }

  if (mode == "serial") {
    if (config_path.empty()) {
      std::fputs("crosswalk-floor: --mode=serial needs --config=FILE\n", stderr);
      return 2;
    }
    cw::RunConfig config;
    std::string error;
    if (!cw::ReadRunConfig(config_path, &config, &error)) {
      std::fprintf(stderr, "crosswalk-floor: %s\n", error.c_str());
      return 1;
    }
    try {
      return RunSerial(photos, named_templates, config);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "crosswalk-floor: %s\n", e.what());
      return 1;
    }
  }

  // A match at 12 MP holds about 0.6 GB (the score map and the photograph's
  // integral images in double precision), so a pool of one thread per core
  // bounds the memory; a thread per match would not.
  const double seconds = RunPool(photos, templates);
  std::printf(
      "floor%s: %zu photographs x %zu templates (%zu matches) on %d pool threads: "
      "%.3f s, %.3f photographs/s\n",
      fresh ? " (fresh buffers)" : "", photos.size(), templates.size(),
      photos.size() * templates.size(), pool.threads(), seconds,
      static_cast<double>(photos.size()) / seconds);
  return 0;
}
