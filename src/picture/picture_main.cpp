// crosswalk-inspect: draws, for every photograph (or the ones named), a
// picture of what its measurement computed, and prints its figures. Started
// from the same folder as crosswalk, it reads the same configuration,
// photographs and templates, and writes only into ../output/inspect/.
#include "config/tuning.h"
#include "crosswalk.h"
#include "picture/picture_tool.h"
#include "platform/console.h"
#include "platform/process.h"
#include "types.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: crosswalk-inspect [--panel-width PX] [--] [NAME...]\n"
    "       crosswalk-inspect --help | --version\n";

constexpr const char* kHelp =
    "crosswalk-inspect - draws how crosswalk measured each photograph.\n"
    "\n"
    "Run it from the same folder as crosswalk: it reads the same\n"
    "../input/config.json, ../input/crosswalk/ and ../input/template/, and\n"
    "measures each photograph exactly as crosswalk does.\n"
    "\n"
    "With no NAME it inspects every photograph; with names (as the report\n"
    "writes them, the file name without .JPG) only those. For each it writes\n"
    "../output/inspect/NAME.jpg (the folder is created when missing) and prints\n"
    "one line: the photograph's report line, the white pixels counted against\n"
    "the ideal white area (or the error code), and the picture's path.\n"
    "../output/results.txt is never touched.\n"
    "\n"
    "Into ../output/inspect/ it writes:\n"
    "  NAME.jpg          one picture per photograph (below)\n"
    "  thumbs/           a small copy of each picture, for the page\n"
    "  index.html        the survey page: open it in a web browser (summary,\n"
    "                    histogram of wear rates, a sortable table with the\n"
    "                    flags of measurements worth checking, GPS positions)\n"
    "  survey.csv        the same table for a spreadsheet (Excel)\n"
    "  survey.geojson    the photographs with GPS positions, for a map (QGIS)\n"
    "\n"
    "The picture has four cells:\n"
    "  top left      the photograph: the best template's box (yellow) and the\n"
    "                widened box that is cut out (cyan)\n"
    "  top right     the closed binary image: the scan line (blue), the runs\n"
    "                along it longer than the end threshold T (green) and the\n"
    "                others (red), the crossing's ends L and R (magenta), the\n"
    "                band's top and bottom rows (orange)\n"
    "  bottom left   the plain binary image turned level: the trimming box\n"
    "                (yellow) and the white pixels counted in it (green)\n"
    "  bottom right  the figures: count, wear rate, white count and ideal area\n"
    "\n"
    "Options:\n"
    "  --panel-width PX  the widest a cell may be (default 800)\n"
    "  --                the arguments after it are names, even if they begin with -\n"
    "  --help            show this text\n"
    "  --version         show the version\n";

using cw::platform::Stream;

// Everything the program says goes through the platform's console writing.
bool Say(Stream stream, const std::string& text) { return cw::platform::WriteText(stream, text); }

// --help and --version print only to standard output: when that cannot be
// written (a full disk), the text is lost, which is said on standard error
// and in the exit status.
int SayOrFail(const std::string& text) {
  errno = 0;
  if (Say(Stream::kOut, text)) return 0;
  std::string message = "crosswalk-inspect: error: cannot write to standard output";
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
  cw::platform::PrepareProcess();
  const std::vector<std::string> args = cw::platform::ProgramArguments(argc, argv);
  const cw::InspectOptions options =
      cw::ParseInspectArgs(std::vector<std::string>(args.begin() + 1, args.end()));
  if (!options.error.empty()) {
    Say(Stream::kErr, "crosswalk-inspect: " + options.error + "\n" + kUsage);
    return 2;
  }
  if (options.help) {
    return SayOrFail(kHelp);
  }
  if (options.version) {
    return SayOrFail(std::string("crosswalk-inspect ") + CROSSWALK_VERSION + "\n");
  }

  const cw::RunPaths paths;
  cw::Tuning tuning;
  std::string error;
  if (!cw::ReadTuning(paths.config, &tuning, &error)) {
    Say(Stream::kErr, "crosswalk-inspect: error: " + error + "\n");
    return 1;
  }
  try {
    return cw::RunInspect(tuning, paths, cw::kInspectFolder, options.names, options.panel_width,
                          stdout, stderr);
  } catch (const cw::UnknownPhotoError& e) {
    Say(Stream::kErr, std::string("crosswalk-inspect: error: ") + e.what() + "\n" + kUsage);
    return 2;
  } catch (const std::exception& e) {
    Say(Stream::kErr, std::string("crosswalk-inspect: error: ") + e.what() + "\n");
  }
  return 1;
}

}  // namespace
