#include "bench_util.h"

#include "batch/photo_io.h"
#include "decode/decode.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace cw::bench {

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Options::Value(const std::string& name) const {
  const auto it = values.find(name);
  return it == values.end() ? std::string() : it->second;
}

int Usage(const CommandLine& line) {
  std::fputs(line.usage, stderr);
  return 2;
}

bool ParseOptions(int argc, char** argv, const CommandLine& line, Options* options) {
  options->mode = line.modes.front();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t equals = arg.find('=');
    const std::string name = arg.rfind("--", 0) == 0 ? arg.substr(2, equals - 2) : std::string();
    if (arg.rfind("--mode=", 0) == 0) {
      options->mode = arg.substr(7);
    } else if (arg.rfind("--threads=", 0) == 0) {
      options->threads = std::atoi(arg.c_str() + 10);
    } else if (equals != std::string::npos && line.value_names.count(name) != 0) {
      options->values[name] = arg.substr(equals + 1);
    } else if (equals == std::string::npos && line.flag_names.count(name) != 0) {
      options->flags.insert(name);
    } else if (!arg.empty() && arg[0] == '-') {
      Usage(line);
      return false;
    } else {
      options->folders.push_back(arg);
    }
  }
  if (options->folders.size() != 2 ||
      std::find(line.modes.begin(), line.modes.end(), options->mode) == line.modes.end()) {
    Usage(line);
    return false;
  }
  return true;
}

PoolLimit::PoolLimit(int threads)
    : threads_(threads > 0 ? threads : static_cast<int>(tbb::info::default_concurrency())) {
  cv::setNumThreads(1);
  if (threads > 0) {
    limit_ = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                   static_cast<std::size_t>(threads));
  }
}

namespace {

CodedFile ReadOrDie(const char* program, const std::string& path) {
  CodedFile file;
  file.path = path;
  std::string error;
  if (!ReadImageFile(path, &file.bytes, &error)) {
    std::fprintf(stderr, "%s: %s: %s\n", program, path.c_str(), error.c_str());
    std::exit(1);
  }
  return file;
}

std::atomic<double> g_sink{0.0};

}  // namespace

cv::Mat DecodeOrDie(const char* program, const CodedFile& file) {
  cv::Mat image = DecodeImage(file.bytes).image;
  if (image.empty()) {
    std::fprintf(stderr, "%s: %s: cannot be decoded\n", program, file.path.c_str());
    std::exit(1);
  }
  return image;
}

Inputs ReadInputs(const char* program, const std::vector<std::string>& photo_paths,
                  const std::vector<std::string>& template_paths) {
  Inputs inputs;
  for (const std::string& path : photo_paths) inputs.photos.push_back(ReadOrDie(program, path));
  for (const std::string& path : template_paths) {
    inputs.templates.push_back(DecodeOrDie(program, ReadOrDie(program, path)));
  }
  inputs.template_paths = template_paths;
  if (inputs.photos.empty() || inputs.templates.empty()) {
    std::fprintf(stderr, "%s: no photograph or no template found\n", program);
    std::exit(1);
  }
  return inputs;
}

void Sink(double value) {
  double old = g_sink.load();
  while (!g_sink.compare_exchange_weak(old, old + value)) {
  }
}

void MatchEach(const cv::Mat& image, const std::vector<cv::Mat>& templates, const MatchFn& match) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, templates.size(), 1),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t t = range.begin(); t != range.end(); ++t) {
                        match(image, templates[t]);
                      }
                    });
}

void MatchAllPhotos(const char* program, const std::vector<CodedFile>& photos,
                    const std::vector<cv::Mat>& templates, const MatchFn& match) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, photos.size(), 1),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t p = range.begin(); p != range.end(); ++p) {
                        MatchEach(DecodeOrDie(program, photos[p]), templates, match);
                      }
                    });
}

}  // namespace cw::bench
