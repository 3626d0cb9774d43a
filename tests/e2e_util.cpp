#include "e2e_util.h"

#include "platform/process.h"
#include "platform/report_file.h"
#include "support/spawn.h"
#include "support/temp_folder.h"
#include "report/report.h"
#include "scene_gen/scene.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>

namespace cw::e2e {

namespace fs = std::filesystem;

std::string DefaultConfig() {
  return R"({
  "gamma": 1.0,
  "num_morpho_iter": 1,
  "s_thresh": 80,
  "dif_white_line": 0.2,
  "standard_white_width": 0.5,
  "width_ratio": 0.7,
  "standard_white": 0.5
}
)";
}

Survey::Survey() {
  // A folder no other test process uses: a number drawn once per process
  // (and the clock, should the random device repeat itself), a count within
  // it, and the next count whenever the folder exists already.
  static std::atomic<unsigned> counter{0};
  static const unsigned long long process_tag =
      std::random_device{}() ^
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (;;) {
    root_ = fs::temp_directory_path() / ("cw_e2e_" + std::to_string(process_tag % 1000000007ull) +
                                         "_" + std::to_string(counter++));
    if (fs::create_directory(root_)) break;
  }
  fs::create_directories(photos());
  fs::create_directories(templates());
  fs::create_directories(output());
  fs::create_directories(run_dir());
  WriteConfig(DefaultConfig());
}

Survey::~Survey() {
  std::error_code ec;
  // Give back permissions a test may have taken away, then remove.
  for (auto it = fs::recursive_directory_iterator(root_, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(root_, ec);
}

void Survey::WriteConfig(const std::string& text) const {
  WriteFile(input() / "config.json", text);
}

void Survey::WriteFile(const fs::path& path, const std::string& bytes) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << (path == report() ? AsPlatformReport(bytes) : bytes);
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void Survey::WriteImage(const fs::path& path, const cv::Mat& image) const {
  std::vector<unsigned char> bytes;
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".jpg" || ext == ".jpeg") {
    cv::imencode(".jpg", image, bytes, {cv::IMWRITE_JPEG_QUALITY, 95});
  } else {
    cv::imencode(ext, image, bytes);
  }
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

std::string AsPlatformReport(const std::string& linux_text) {
  if (!kWindows || linux_text.empty()) return linux_text;
  std::string crlf;
  for (const char c : linux_text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::string bytes;
  if (platform::AnsiCodePage() == 932 && platform::ConvertFromUtf8(932, crlf, &bytes)) return bytes;
  return "\xEF\xBB\xBF" + crlf;
}

std::string AsRedirected(const std::string& utf8) {
  std::string bytes;
  platform::ConvertFromUtf8(platform::AnsiCodePage(), utf8, &bytes);
  return platform::ConvertToUtf8(platform::AnsiCodePage(), bytes);
}

std::string Survey::ReadReport() const {
  std::string bytes = ReadFile(report());
  if (!kWindows) return bytes;
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
    bytes.erase(0, 3);
  } else {
    bytes = platform::ConvertToUtf8(platform::AnsiCodePage(), bytes);
  }
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

cv::Mat DrawCrossing(cv::Size size, int stripes, int stripe_width, cv::Point origin,
                     int stripe_height, int seed) {
  scene::PlainCrossing c;
  c.size = size;
  c.noise_sigma = 6;
  c.seed = static_cast<std::uint64_t>(seed);
  c.stripes = stripes;
  c.stripe_width = stripe_width;
  c.origin = origin;
  c.stripe_height = stripe_height;
  return scene::DrawPlainCrossing(c);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string CrosswalkExe() { return CROSSWALK_EXE; }

std::string PathText(const fs::path& path) { return test::Utf8Of(path); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> Fields(const std::string& line, char separator) {
  std::vector<std::string> fields(1);
  for (const char c : line) {
    if (c == separator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::vector<std::vector<std::string>> SimpleCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == start) break;
    records.push_back(Fields(text.substr(start, end - start), ','));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return records;
}

std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder, int* temporaries) {
  std::map<std::string, std::string> files;
  if (temporaries != nullptr) *temporaries = 0;
  for (const std::filesystem::path& dir : {folder, folder / "thumbs"}) {
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.is_directory()) continue;
      const std::string name = PathText(entry.path().filename());
      if (name.rfind(".cw-new-", 0) == 0) {
        if (temporaries != nullptr) ++*temporaries;
        continue;
      }
      files[(dir == folder ? "" : "thumbs/") + name] =
          entry.is_regular_file() ? ReadFile(entry.path()) : "(not a file)";
    }
  }
  return files;
}

ReportFigures FiguresOf(const std::string& line) {
  const std::optional<ReportLine> parsed = ParseReportLine(line);
  if (!parsed) return {};
  if (parsed->error) return {parsed->name, "ERROR", "ERROR"};
  return {parsed->name, std::to_string(parsed->count), parsed->rate};
}

RunResult Survey::Run(const std::vector<std::string>& args, const std::string& exe) const {
  std::vector<std::string> argv{exe.empty() ? CrosswalkExe() : exe};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv);
}

RunResult Survey::RunCommand(const std::vector<std::string>& command) const {
  return Wait(Start(command));
}

test::ChildProcess Survey::Start(const std::vector<std::string>& command) const {
  test::SpawnRequest request;
  request.program = command.at(0);
  request.args.assign(command.begin() + 1, command.end());
  request.folder = PathText(run_dir());
  request.stdout_path = PathText(root_ / "stdout.txt");
  request.stderr_path = PathText(root_ / "stderr.txt");
  test::ChildProcess child;
  std::string error;
  if (!test::StartProgram(request, &child, &error)) {
    throw std::runtime_error("cannot start " + request.program + ": " + error);
  }
  return child;
}

RunResult Survey::Wait(test::ChildProcess child) const {
  RunResult result;
  result.exit_code = test::WaitProgram(&child);
  if (result.exit_code < 0) throw std::runtime_error("cannot wait for the started command");
  const unsigned code_page = platform::AnsiCodePage();
  result.out = platform::ConvertToUtf8(code_page, ReadFile(root_ / "stdout.txt"));
  result.err = platform::ConvertToUtf8(code_page, ReadFile(root_ / "stderr.txt"));
  return result;
}

}  // namespace cw::e2e

namespace cw::e2e {

void Survey::OpenToAll() const {
  const auto all = fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all;
  const auto rw = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
  fs::permissions(root_, all, fs::perm_options::add);
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    if (entry.is_symlink()) continue;
    fs::permissions(entry.path(), entry.is_directory() ? all : rw, fs::perm_options::add);
  }
}

bool RunningAsRoot() { return platform::RunsAsRoot(); }

std::vector<std::string> UnprivilegedPrefix() {
  if (!RunningAsRoot()) return {};
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

std::vector<std::string> UnprivilegedCrosswalk() {
  std::vector<std::string> argv = UnprivilegedPrefix();
  argv.push_back(CrosswalkExe());
  return argv;
}

}  // namespace cw::e2e
