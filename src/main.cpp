// The crosswalk program: reads the configuration, then runs the batch.
// Everything it does is in the library; this file only handles the command
// line and turns failures into one line on standard error and an exit code.
#include "config/tuning.h"
#include "crosswalk.h"
#include "memory/buffer_cache.h"
#include "platform/console.h"
#include "platform/process.h"
#include "report/report.h"
#include "types.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: crosswalk [--help | --version]\n";

constexpr const char* kHelp =
    "crosswalk - measures how worn the paint of zebra crossings is.\n"
    "\n"
    "Run it with no arguments from the run/ folder of a survey, which has\n"
    "input/ and output/ beside it:\n"
    "\n"
    "  ../input/config.json    the seven tuning values (all required)\n"
    "  ../input/crosswalk/     the photographs (*.JPG, any letter case)\n"
    "  ../input/template/      the template photographs (*.JPG); no template\n"
    "                          may be larger than any photograph\n"
    "  ../output/              must exist; results.txt is written there\n"
    "\n"
    "It finds the crossing in every photograph, counts its stripes and writes\n"
    "one line per photograph, in the order the folder lists them, to\n"
    "../output/results.txt. The report is emptied at the start of every run\n"
    "that gets as far as measuring; keep a copy of one you need. A line reads\n"
    "\n"
    "  NAME => 横断歩道本数:  7本　摩耗率: 12.35%\n"
    "\n"
    "(the stripe count, then the share of paint worn away, in percent), or\n"
    "\n"
    "  NAME => 横断歩道本数:ERROR本　摩耗率:ERROR\n"
    "\n"
    "when the photograph could not be measured (no crossing found in it, or\n"
    "the file could not be read; a warning on standard error then says why).\n"
    "\n"
    "Exit status: 0 when every photograph has its line; 1 when the run ended\n"
    "early (a message on standard error names the file and the cause; the\n"
    "lines written so far stay); 2 for a wrong command line.\n"
    "\n"
    "Options:\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "\n"
    "The guides that come with the program explain the tuning values, every\n"
    "message, the accuracy to expect and crosswalk-inspect, which draws how\n"
    "each photograph was measured and writes the survey page: README-ja.txt\n"
    "(Japanese) and README-en.txt beside crosswalk.exe in the Windows zip,\n"
    "README.md with the source.\n";

// When the configuration cannot be opened because there is no ../input/ at
// all, the program was most likely started from the wrong folder.
std::string WithWhereToStart(const std::string& error, const std::string& config_path) {
  std::error_code ec;
  const std::filesystem::path input = std::filesystem::path(config_path).parent_path();
  if (std::filesystem::is_directory(input, ec)) return error;
  return error + "; start crosswalk from the run/ folder of a survey, beside its input/ and "
                 "output/ folders (there is no " + input.generic_string() + "/ here)";
}

using cw::platform::Stream;

// Everything the program says goes through the platform's console writing
// (wide characters to a Windows console).
bool Say(Stream stream, const std::string& text) { return cw::platform::WriteText(stream, text); }

// --help and --version print only to standard output: when that cannot be
// written (a full disk), the text is lost, which is said on standard error
// and in the exit status.
int SayOrFail(const std::string& text) {
  errno = 0;
  if (Say(Stream::kOut, text)) return 0;
  std::string message = "crosswalk: error: cannot write to standard output";
  if (errno != 0) message += std::string(": ") + std::strerror(errno);
  Say(Stream::kErr, message + "\n");
  return 1;
}

int Run(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
  const int status = Run(argc, argv);
  // Started by a double click, the window would close with the program.
  cw::platform::WaitBeforeClosingIfAlone();
  return status;
}

namespace {

int Run(int argc, char** argv) {
  // A closed standard output (crosswalk | head) or a file-size limit makes a
  // write fail instead of killing the program: the report is the product,
  // and a line written in part is taken back.
  cw::platform::PrepareProcess();
  const std::vector<std::string> args = cw::platform::ProgramArguments(argc, argv);
  if (args.size() > 1) {
    const std::string& arg = args[1];
    if (args.size() == 2 && arg == "--help") {
      return SayOrFail(kHelp);
    }
    if (args.size() == 2 && arg == "--version") {
      return SayOrFail(std::string("crosswalk ") + CROSSWALK_VERSION + "\n");
    }
    Say(Stream::kErr, "crosswalk: unexpected argument '" + arg + "'\n" + kUsage);
    return 2;
  }

  // Matching reuses its large buffers instead of asking the system for them
  // afresh each time.
  cw::InstallBufferCacheForThisMachine();

  const cw::RunPaths paths;
  cw::Tuning tuning;
  std::string error;
  if (!cw::ReadTuning(paths.config, &tuning, &error)) {
    Say(Stream::kErr, "crosswalk: error: " + WithWhereToStart(error, paths.config) + "\n");
    return 1;
  }
  try {
    return cw::crosswalk().main(tuning, paths);
  } catch (const std::exception& e) {
    // A message names files, and a file's name may hold control characters:
    // written as "?", the message stays one line.
    Say(Stream::kErr, "crosswalk: error: " + cw::ReportName(e.what()) + "\n");
  }
  return 1;
}

}  // namespace
