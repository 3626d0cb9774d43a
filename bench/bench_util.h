// What the benchmark programs share: their command line (--mode=,
// --threads= and two folders), the limit of the thread pool, the input
// files read into memory before the clock starts, and running every match
// of a set on the pool. A failure ends the program with one line that
// begins with the program's name and names the file.
#ifndef CROSSWALK_BENCH_BENCH_UTIL_H_
#define CROSSWALK_BENCH_BENCH_UTIL_H_

#include <oneapi/tbb/global_control.h>
#include <opencv2/core.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace cw::bench {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start);

// The command line of a benchmark program: --mode=M, --threads=N, two
// folders (photographs, then templates), and the program's own options,
// --NAME=VALUE and --NAME.
struct CommandLine {
  const char* usage;               // the line shown for a command line refused
  std::vector<std::string> modes;  // those --mode= takes, the default first
  std::set<std::string> value_names;
  std::set<std::string> flag_names;
};

struct Options {
  std::string mode;
  int threads = 0;
  std::vector<std::string> folders;
  std::map<std::string, std::string> values;  // by NAME, for --NAME=VALUE
  std::set<std::string> flags;                // the NAMEs of the --NAME given

  std::string Value(const std::string& name) const;  // "" when not given
  bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
};

// Fills *options from argv. False, with the usage line shown, for an option
// the program does not take, a mode it does not have or other than two
// folders.
bool ParseOptions(int argc, char** argv, const CommandLine& line, Options* options);

// Shows the usage line on the standard error; returns the exit code 2.
int Usage(const CommandLine& line);

// OpenCV's own threads set to 1, so that each decode and each match runs on
// the thread that calls it, and oneTBB's pool limited to `threads` (all
// cores for 0) for as long as the object lives.
class PoolLimit {
 public:
  explicit PoolLimit(int threads);
  int threads() const { return threads_; }

 private:
  std::unique_ptr<tbb::global_control> limit_;
  int threads_;
};

// A file read whole, not decoded.
struct CodedFile {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

// The photographs read and the templates decoded; ends the program when a
// file cannot be read or decoded, or when there is no photograph or no
// template.
struct Inputs {
  std::vector<CodedFile> photos;
  std::vector<std::string> template_paths;
  std::vector<cv::Mat> templates;
};
Inputs ReadInputs(const char* program, const std::vector<std::string>& photo_paths,
                  const std::vector<std::string>& template_paths);

cv::Mat DecodeOrDie(const char* program, const CodedFile& file);

// Adds a match's score to a total nobody reads, so that the compiler keeps
// the matches.
void Sink(double value);

using MatchFn = std::function<void(const cv::Mat& image, const cv::Mat& templ)>;

// One image matched against every template, a task per template, as the
// localisation runs them.
void MatchEach(const cv::Mat& image, const std::vector<cv::Mat>& templates, const MatchFn& match);

// Every photograph decoded and matched against every template on the pool:
// a task per photograph decodes it and its matches are tasks of their own,
// so idle threads take matches of any photograph.
void MatchAllPhotos(const char* program, const std::vector<CodedFile>& photos,
                    const std::vector<cv::Mat>& templates, const MatchFn& match);

}  // namespace cw::bench

#endif  // CROSSWALK_BENCH_BENCH_UTIL_H_
