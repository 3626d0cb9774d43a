// Template matching side by side: the library's TM_CCOEFF_NORMED against
// the streaming normalisation (locate/template_match.h), on the same files.
//
//   crosswalk-match-bench --matcher=library|streaming [--mode=peak|pool]
//                         [--threads=N] PHOTO_DIR TEMPLATE_DIR
//
//   peak  the first photograph, decoded, matched against every template at
//         once (one task per template, as the localisation runs them); run
//         it under /usr/bin/time -v, or read the peak resident size it
//         prints (getrusage), once per matcher: each in its own process.
//   pool  every photograph decoded and matched against every template on
//         one thread pool, a task per photograph and a task per match, as
//         crosswalk-floor --mode=pool does with the library's matching.
//
// Every match keeps only its best score, as the localisation does. OpenCV's
// own threads are set to 1 and the batch's buffer cache is installed, as in
// the batch. The scores of both matchers are the same to the bit (the
// template_match_test checks it); `--check` compares them here too on the
// first photograph, one template after another.
#include "decode/decode.h"
#include "locate/template_match.h"
#include "memory/buffer_cache.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct File {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

// The photographs (or templates) of a folder in name order, read whole.
std::vector<File> ReadFolder(const std::string& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".png") paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<File> files;
  for (const std::string& path : paths) {
    std::ifstream in(path, std::ios::binary);
    File file;
    file.path = path;
    file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "crosswalk-match-bench: %s cannot be read\n", path.c_str());
      std::exit(1);
    }
    files.push_back(std::move(file));
  }
  return files;
}

cv::Mat DecodeOrDie(const File& file) {
  cv::Mat image = cw::DecodeImage(file.bytes).image;
  if (image.empty()) {
    std::fprintf(stderr, "crosswalk-match-bench: %s cannot be decoded\n", file.path.c_str());
    std::exit(1);
  }
  return image;
}

cv::Mat Scores(bool library, const cv::Mat& image, const cv::Mat& templ) {
  if (!library) return cw::MatchCcoeffNormed(image, templ);
  cv::Mat scores;
  cv::matchTemplate(image, templ, scores, cv::TM_CCOEFF_NORMED);
  return scores;
}

std::atomic<double> g_sink{0.0};  // keeps the best scores alive

void BestScore(bool library, const cv::Mat& image, const cv::Mat& templ) {
  double best = 0.0;
  cv::minMaxLoc(Scores(library, image, templ), nullptr, &best);
  double old = g_sink.load();
  while (!g_sink.compare_exchange_weak(old, old + best)) {
  }
}

void MatchAll(bool library, const cv::Mat& image, const std::vector<cv::Mat>& templates) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, templates.size(), 1),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t t = range.begin(); t != range.end(); ++t) {
                        BestScore(library, image, templates[t]);
                      }
                    });
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), 0 if absent.
double StatusBytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + key.size()) * 1024.0;
  }
  return 0.0;
}

// Starts the peak resident size (VmHWM) afresh from the resident size now.
void ResetResidentPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

double PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

int Usage() {
  std::fputs(
      "usage: crosswalk-match-bench --matcher=library|streaming [--mode=peak|pool] "
      "[--threads=N] [--check] PHOTO_DIR TEMPLATE_DIR\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = "peak";
  std::string matcher;
  int threads = 0;
  bool check = false;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--mode=", 0) == 0) {
      mode = arg.substr(7);
    } else if (arg.rfind("--matcher=", 0) == 0) {
      matcher = arg.substr(10);
    } else if (arg.rfind("--threads=", 0) == 0) {
      threads = std::atoi(arg.c_str() + 10);
    } else if (arg == "--check") {
      check = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      folders.push_back(arg);
    }
  }
  if (folders.size() != 2 || (mode != "peak" && mode != "pool") ||
      (matcher != "library" && matcher != "streaming")) {
    return Usage();
  }
  const bool library = matcher == "library";

  cv::setNumThreads(1);
  cw::InstallBufferCacheForThisMachine();
  std::unique_ptr<tbb::global_control> limit;
  if (threads > 0) {
    limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                  static_cast<std::size_t>(threads));
  }
  const int pool_threads =
      threads > 0 ? threads : static_cast<int>(tbb::info::default_concurrency());

  const std::vector<File> photos = ReadFolder(folders[0]);
  std::vector<cv::Mat> templates;
  for (const File& t : ReadFolder(folders[1])) templates.push_back(DecodeOrDie(t));
  if (photos.empty() || templates.empty()) {
    std::fputs("crosswalk-match-bench: no photograph or no template found\n", stderr);
    return 1;
  }

  if (check) {
    const cv::Mat image = DecodeOrDie(photos[0]);
    for (const cv::Mat& templ : templates) {
      const cv::Mat a = Scores(true, image, templ);
      const cv::Mat b = Scores(false, image, templ);
      if (a.size() != b.size() || std::memcmp(a.data, b.data, a.total() * a.elemSize()) != 0) {
        std::fputs("crosswalk-match-bench: the two matchers' scores differ\n", stderr);
        return 1;
      }
    }
    std::printf("check: the scores of %zu templates are the same to the bit\n", templates.size());
  }

  const double before = PeakResidentMiB();
  const auto start = Clock::now();
  std::size_t matched = 0;
  if (mode == "peak") {
    const cv::Mat image = DecodeOrDie(photos[0]);
    // What the matches add to the decoded photograph, in bytes.
    ResetResidentPeak();
    const double resident = StatusBytes("VmRSS");
    MatchAll(library, image, templates);
    std::printf("%s peak: the matches add %.1f MB to the decoded photograph (%.1f MB resident)\n",
                matcher.c_str(), (StatusBytes("VmHWM") - resident) / 1e6, resident / 1e6);
    matched = 1;
  } else {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, photos.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t p = range.begin(); p != range.end(); ++p) {
                          MatchAll(library, DecodeOrDie(photos[p]), templates);
                        }
                      });
    matched = photos.size();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf(
      "%s %s: %zu photographs x %zu templates on %d threads: %.3f s, peak resident %.0f MiB "
      "(%.0f MiB before the clock)\n",
      matcher.c_str(), mode.c_str(), matched, templates.size(), pool_threads, seconds,
      PeakResidentMiB(), before);
  return 0;
}
