// Template matching side by side: the library's TM_CCOEFF_NORMED, the
// library's cross-correlation with the streaming normalisation
// (locate/template_match.h), and the localisation's own matching of all
// templates of a photograph together (locate/cross_corr.h: the templates'
// spectra kept for the run, shared tiles transformed once, tiles at once),
// on the same files.
//
//   crosswalk-match-bench --matcher=library|streaming|shared [--mode=peak|pool]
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
// `shared` matches each photograph's templates in one task that runs its
// tiles on the pool, as MatchTemplates does with every match admitted.
// Every match keeps only its best score, as the localisation does. OpenCV's
// own threads are set to 1 and the batch's buffer cache is installed, as in
// the batch. The scores of both matchers are the same to the bit (the
// template_match_test checks it); `--check` compares them here too on the
// first photograph, one template after another.
#include "bench_util.h"
#include "locate/cross_corr.h"
#include "locate/locate.h"
#include "locate/template_match.h"
#include "memory/buffer_cache.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr char kProgram[] = "crosswalk-match-bench";

// The photographs (or templates) of a folder in name order.
std::vector<std::string> ImagePaths(const std::string& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".png") paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

cv::Mat Scores(bool library, const cv::Mat& image, const cv::Mat& templ) {
  if (!library) return cw::MatchCcoeffNormed(image, templ);
  cv::Mat scores;
  cv::matchTemplate(image, templ, scores, cv::TM_CCOEFF_NORMED);
  return scores;
}

// Keeps only the best score, as the localisation does.
cw::bench::MatchFn BestScore(bool library) {
  return [library](const cv::Mat& image, const cv::Mat& templ) {
    double best = 0.0;
    cv::minMaxLoc(Scores(library, image, templ), nullptr, &best);
    cw::bench::Sink(best);
  };
}

// Every template of one photograph, matched together.
void MatchShared(const cv::Mat& image, const std::vector<cw::NamedImage>& templates,
                 cw::SpectrumStore* store) {
  for (const cw::TemplateMatch& m :
       cw::MatchTemplates(image, templates, cv::TM_CCOEFF_NORMED, 0, store)) {
    cw::bench::Sink(m.max_val);
  }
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

const cw::bench::CommandLine kCommandLine = {
    "usage: crosswalk-match-bench --matcher=library|streaming|shared [--mode=peak|pool] "
    "[--threads=N] [--check] PHOTO_DIR TEMPLATE_DIR\n",
    {"peak", "pool"},
    {"matcher"},
    {"check"}};

}  // namespace

int main(int argc, char** argv) {
  cw::bench::Options options;
  if (!cw::bench::ParseOptions(argc, argv, kCommandLine, &options)) return 2;
  const std::string matcher = options.Value("matcher");
  const bool check = options.Has("check");
  const std::string& mode = options.mode;
  if (matcher != "library" && matcher != "streaming" && matcher != "shared") {
    return cw::bench::Usage(kCommandLine);
  }
  const bool library = matcher == "library";

  const cw::bench::PoolLimit pool(options.threads);
  cw::InstallBufferCacheForThisMachine();

  const cw::bench::Inputs inputs = cw::bench::ReadInputs(kProgram, ImagePaths(options.folders[0]),
                                                         ImagePaths(options.folders[1]));
  const std::vector<cw::bench::CodedFile>& photos = inputs.photos;
  const std::vector<cv::Mat>& templates = inputs.templates;
  std::vector<cw::NamedImage> named;
  for (const cv::Mat& t : templates) {
    cw::NamedImage n;
    n.image = t;
    named.push_back(n);
  }
  cw::SpectrumStore store;

  if (check) {
    const cv::Mat image = cw::bench::DecodeOrDie(kProgram, photos[0]);
    for (const cv::Mat& templ : templates) {
      const cv::Mat a = Scores(true, image, templ);
      const cv::Mat b = Scores(false, image, templ);
      if (a.size() != b.size() || std::memcmp(a.data, b.data, a.total() * a.elemSize()) != 0) {
        std::fputs("crosswalk-match-bench: the two matchers' scores differ\n", stderr);
        return 1;
      }
    }
    // The shared matching's best scores and positions against the library's.
    const std::vector<cw::TemplateMatch> shared =
        cw::MatchTemplates(image, named, cv::TM_CCOEFF_NORMED, 0, &store);
    for (std::size_t i = 0; i < templates.size(); ++i) {
      cw::TemplateMatch lib;
      cv::minMaxLoc(Scores(true, image, templates[i]), nullptr, &lib.max_val, nullptr,
                    &lib.max_loc);
      if (shared[i].max_val != lib.max_val || shared[i].max_loc != lib.max_loc) {
        std::fputs("crosswalk-match-bench: the shared matching's best scores differ\n", stderr);
        return 1;
      }
    }
    std::printf("check: the scores of %zu templates are the same to the bit\n", templates.size());
  }

  const double before = PeakResidentMiB();
  const auto start = cw::bench::Clock::now();
  std::size_t matched = 0;
  if (mode == "peak") {
    const cv::Mat image = cw::bench::DecodeOrDie(kProgram, photos[0]);
    // What the matches add to the decoded photograph, in bytes.
    ResetResidentPeak();
    const double resident = StatusBytes("VmRSS");
    if (matcher == "shared") {
      MatchShared(image, named, &store);
    } else {
      cw::bench::MatchEach(image, templates, BestScore(library));
    }
    std::printf("%s peak: the matches add %.1f MB to the decoded photograph (%.1f MB resident)\n",
                matcher.c_str(), (StatusBytes("VmHWM") - resident) / 1e6, resident / 1e6);
    matched = 1;
  } else {
    if (matcher == "shared") {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, photos.size(), 1),
                        [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t p = range.begin(); p != range.end(); ++p) {
                            MatchShared(cw::bench::DecodeOrDie(kProgram, photos[p]), named, &store);
                          }
                        });
    } else {
      cw::bench::MatchAllPhotos(kProgram, photos, templates, BestScore(library));
    }
    matched = photos.size();
  }
  const double seconds = cw::bench::SecondsSince(start);
  std::printf(
      "%s %s: %zu photographs x %zu templates on %d threads: %.3f s, peak resident %.0f MiB "
      "(%.0f MiB before the clock)\n",
      matcher.c_str(), mode.c_str(), matched, templates.size(), pool.threads(), seconds,
      PeakResidentMiB(), before);
  return 0;
}
