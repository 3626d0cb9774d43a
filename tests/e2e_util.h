// Helpers for the end-to-end tests: a temporary survey folder laid out as
// users lay it out (input/config.json, input/crosswalk/, input/template/,
// output/ and a folder to start from), and running the real executable in it.
#pragma once

#include "support/spawn.h"

#include <opencv2/core.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace cw::e2e {

// True in the Windows build: the tests that need a POSIX shell, signals,
// permissions or special files skip themselves there.
#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

struct RunResult {
  int exit_code = -1;  // the exit status, or 128 + signal number
  std::string out;     // standard output, as UTF-8
  std::string err;     // standard error, as UTF-8
};

// The default configuration text, valid for the small synthetic scenes.
std::string DefaultConfig();

class Survey {
 public:
  // Creates a fresh folder under the system's temporary folder.
  Survey();
  ~Survey();
  Survey(const Survey&) = delete;
  Survey& operator=(const Survey&) = delete;

  std::filesystem::path root() const { return root_; }
  std::filesystem::path input() const { return root_ / "input"; }
  std::filesystem::path photos() const { return root_ / "input" / "crosswalk"; }
  std::filesystem::path templates() const { return root_ / "input" / "template"; }
  std::filesystem::path output() const { return root_ / "output"; }
  std::filesystem::path run_dir() const { return root_ / "run"; }
  std::filesystem::path report() const { return root_ / "output" / "results.txt"; }

  void WriteConfig(const std::string& text) const;
  // Writes the bytes; the report (report()) is taken as Linux text and
  // written as this platform's report is (see AsPlatformReport).
  void WriteFile(const std::filesystem::path& path, const std::string& bytes) const;
  // Writes an image as JPEG (quality 95) or, by the extension, another format.
  void WriteImage(const std::filesystem::path& path, const cv::Mat& image) const;
  // The report as the Linux build writes it: on Windows the byte-order mark
  // or the ANSI code page is turned into UTF-8 and CR LF into LF.
  std::string ReadReport() const;

  // Runs the crosswalk executable (or `exe`) from run_dir() with `args`.
  RunResult Run(const std::vector<std::string>& args = {}, const std::string& exe = "") const;

  // Runs a whole command line from run_dir(): argv[0] is looked up on PATH
  // (POSIX; on Windows it is the program's path).
  // For example {"taskset", "-c", "0", CrosswalkExe()}.
  RunResult RunCommand(const std::vector<std::string>& argv) const;

  // Starts a whole command line from run_dir() without waiting for it; its
  // standard output and error go to the same files as RunCommand's. Finish
  // with Wait().
  test::ChildProcess Start(const std::vector<std::string>& argv) const;
  // Waits for a command started with Start() and collects what it printed.
  // On Windows a redirected stream holds the ANSI code page, given back here
  // as UTF-8.
  RunResult Wait(test::ChildProcess child) const;

  // Opens the whole survey folder to every user (folders rwx, files rw), so
  // that an unprivileged user can run in it. Later changes of permissions
  // made by a test stay as the test makes them.
  void OpenToAll() const;

 private:
  std::filesystem::path root_;
};

// A grey road with light noise and `stripes` white bars (drawn by
// cw::scene::DrawPlainCrossing), each
// `stripe_width` wide and `stripe_height` high, their gaps as wide as they
// are, the first bar's top-left corner at `origin`.
cv::Mat DrawCrossing(cv::Size size, int stripes, int stripe_width, cv::Point origin,
                     int stripe_height, int seed);

// Reads a whole file; empty when missing.
std::string ReadFile(const std::filesystem::path& path);

// Report text as the Linux build writes it (UTF-8, LF), in the bytes this
// platform's report holds: unchanged on Linux; on Windows CR LF, and the
// ANSI code page 932, or else UTF-8 with a byte-order mark.
std::string AsPlatformReport(const std::string& linux_text);

// UTF-8 text as it reads back from a redirected standard output or error
// (RunResult): unchanged on Linux; on Windows through the ANSI code page,
// so a character it lacks is "?".
std::string AsRedirected(const std::string& utf8);

// A path as UTF-8 (on Windows, path::string() gives the ANSI code page).
std::string PathText(const std::filesystem::path& path);

// The path of the built crosswalk executable.
std::string CrosswalkExe();

// True when the tests run as root, which reads every file whatever its
// permissions.
bool RunningAsRoot();

// The words that put before a command run it as an unprivileged user:
// setpriv to the user and group 65534 (nobody) when the tests run as root,
// nothing otherwise (the tests' own user has no special rights already).
std::vector<std::string> UnprivilegedPrefix();

// The crosswalk command line, run as an unprivileged user (see above).
std::vector<std::string> UnprivilegedCrosswalk();

// Splits text into lines (without their line ends).
std::vector<std::string> Lines(const std::string& text);

// Splits a line at every `separator` (empty fields kept; no quoting).
std::vector<std::string> Fields(const std::string& line, char separator);

// A CSV's records, split on CR LF and commas, up to the first empty line
// (enough for the survey's files, whose names and reasons here hold no
// commas, quotes or line breaks).
std::vector<std::vector<std::string>> SimpleCsv(const std::string& text);

// Every file of a survey folder and of its thumbs/ by name ("thumbs/NAME"),
// with its bytes ("(not a file)" for anything else); the program's own
// temporary names (.cw-new-*) are left out and counted in `temporaries`.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder,
                                            int* temporaries = nullptr);

// A report line's name, count and rate as the report writes them, the
// padding taken off: "ERROR" for both on an ERROR line. Read with the
// report's own ParseReportLine; all empty when the line is not laid out as
// the report writes it.
struct ReportFigures {
  std::string name;
  std::string count;
  std::string rate;
  bool operator==(const ReportFigures&) const = default;
};
ReportFigures FiguresOf(const std::string& line);

}  // namespace cw::e2e
