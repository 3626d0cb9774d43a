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
#include "config/run_config.h"
#include "crosswalk.h"
#include "decode/decode.h"
#include "batch/photo_io.h"
#include "config/tuning.h"
#include "memory/buffer_cache.h"
#include "types.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Photo {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

std::vector<Photo> ReadPhotos(const std::string& folder) {
  std::vector<Photo> photos;
  for (const std::string& file : cw::ListPhotoFiles(folder)) {
    Photo photo;
    photo.path = folder + "/" + file;
    std::string error;
    if (!cw::ReadImageFile(photo.path, &photo.bytes, &error)) {
      std::fprintf(stderr, "crosswalk-floor: %s: %s\n", photo.path.c_str(), error.c_str());
      std::exit(1);
    }
    photos.push_back(std::move(photo));
  }
  return photos;
}

cv::Mat DecodeOrDie(const Photo& photo) {
  cv::Mat image = cw::DecodeImage(photo.bytes).image;
  if (image.empty()) {
    std::fprintf(stderr, "crosswalk-floor: %s: cannot be decoded\n", photo.path.c_str());
    std::exit(1);
  }
  return image;
}

// One match as the localisation makes it: the score map and its maximum.
double MatchOnce(const cv::Mat& image, const cv::Mat& templ) {
  cv::Mat scores;
  cv::matchTemplate(image, templ, scores, cv::TM_CCOEFF_NORMED);
  double max_val = 0.0;
  cv::minMaxLoc(scores, nullptr, &max_val);
  return max_val;
}

// Keeps the compiler from dropping the matches whose scores nobody reads.
std::atomic<double> g_sink{0.0};

void Sink(double value) {
  double old = g_sink.load();
  while (!g_sink.compare_exchange_weak(old, old + value)) {
  }
}

double RunPool(const std::vector<Photo>& photos, const std::vector<cv::Mat>& templates) {
  const auto start = Clock::now();
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, photos.size(), 1),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t p = range.begin(); p != range.end(); ++p) {
                        const cv::Mat image = DecodeOrDie(photos[p]);
                        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, templates.size(), 1),
                                          [&](const tbb::blocked_range<std::size_t>& t_range) {
                                            for (std::size_t t = t_range.begin();
                                                 t != t_range.end(); ++t) {
                                              Sink(MatchOnce(image, templates[t]));
                                            }
                                          });
                      }
                    });
  return SecondsSince(start);
}

int RunSerial(const std::vector<Photo>& photos, const std::vector<cw::NamedImage>& templates,
              const cw::RunConfig& config) {
  const cw::Tuning tuning = cw::ResolveTuning(config);
  tuning.gamma.Get();  // the floor needs a usable gamma from the start
  const cw::PipelineContext context =
      cw::MakePipelineContext(tuning, templates, cw::methods[cw::kRunMethod].code, true);

  double decode_seconds = 0.0;
  double measure_seconds = 0.0;
  for (const Photo& photo : photos) {
    auto start = Clock::now();
    cw::NamedImage named;
    named.name = "photo";
    named.path = photo.path;
    named.image = DecodeOrDie(photo);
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

int Usage() {
  std::fputs(
      "usage: crosswalk-floor [--mode=pool|serial] [--threads=N] "
      "[--fresh-buffers] [--config=FILE] PHOTO_DIR TEMPLATE_DIR\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = "pool";
  std::string config_path;
  int threads = 0;
  bool fresh = false;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--mode=", 0) == 0) {
      mode = arg.substr(7);
    } else if (arg.rfind("--threads=", 0) == 0) {
      threads = std::atoi(arg.c_str() + 10);
    } else if (arg == "--fresh-buffers") {
      fresh = true;
    } else if (arg.rfind("--config=", 0) == 0) {
      config_path = arg.substr(9);
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      folders.push_back(arg);
    }
  }
  if (folders.size() != 2 || (mode != "pool" && mode != "serial")) {
    return Usage();
  }

  cv::setNumThreads(1);
  if (!fresh) cw::InstallBufferCacheForThisMachine();
  if (mode == "serial") threads = 1;
  std::unique_ptr<tbb::global_control> limit;
  if (threads > 0) {
    limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                  static_cast<std::size_t>(threads));
  }
  const int pool_threads =
      threads > 0 ? threads : static_cast<int>(tbb::info::default_concurrency());

  const std::vector<Photo> photos = ReadPhotos(folders[0]);
  std::vector<cw::NamedImage> named_templates;
  std::vector<cv::Mat> templates;
  for (const Photo& t : ReadPhotos(folders[1])) {
    cw::NamedImage named;
    named.name = "template";
    named.path = t.path;
    named.image = DecodeOrDie(t);
    templates.push_back(named.image);
    named_templates.push_back(std::move(named));
  }
  if (photos.empty() || templates.empty()) {
    std::fputs("crosswalk-floor: no photograph or no template found\n", stderr);
    return 1;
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
      photos.size() * templates.size(), pool_threads, seconds,
      static_cast<double>(photos.size()) / seconds);
  return 0;
}
