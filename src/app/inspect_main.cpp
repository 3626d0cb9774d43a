// crosswalk-inspect: draws, for every photograph (or the ones named), a
// picture of what its measurement computed, and prints its figures. Started
// from the same folder as crosswalk, it reads the same configuration,
// photographs and templates, and writes only into ../output/inspect/.
#include "config/tuning.h"
#include "console/program.h"
#include "app/crosswalk.h"
#include "memory/buffer_cache.h"
#include "app/inspect.h"
#include "types.h"

#include <cstdio>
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
    "                    flags of measurements worth checking and the doubts\n"
    "                    (reasons not to trust a line, with a retake hint),\n"
    "                    GPS positions)\n"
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

const cw::Program kProgram("crosswalk-inspect");

int Run(const std::vector<std::string>& args) {
  const cw::InspectOptions options = cw::ParseInspectArgs(args);
  if (!options.error.empty()) return kProgram.WrongCommandLine(options.error, kUsage);
  if (options.help) return kProgram.Print(kHelp);
  if (options.version) return kProgram.PrintVersion(CROSSWALK_VERSION);

  // As in crosswalk: matching reuses its large buffers, within the room the
  // memory budget leaves, and large blocks go back to the system when freed.
  cw::InstallBufferCacheForThisMachine();

  const cw::RunPaths paths;
  cw::Tuning tuning;
  std::string error;
  if (!cw::ReadTuning(paths.config, &tuning, &error)) return kProgram.Fail(error);
  return kProgram.Guarded([&] {
    try {
      return cw::RunInspect(tuning, paths, cw::kInspectFolder, options.names, options.panel_width,
                            stdout, stderr);
    } catch (const cw::UnknownPhotoError& e) {
      return kProgram.Fail(e.what(), 2, kUsage);
    }
  });
}

}  // namespace

int main(int argc, char** argv) { return cw::RunProgram(argc, argv, Run); }
