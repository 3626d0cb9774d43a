// crosswalk-merge: makes the surveys of several runs (days, districts, the
// shards of a survey run on a cluster) into one survey folder: one report,
// one page, one spreadsheet, one map layer, the pictures beside them.
// A program of its own rather than an option of crosswalk-inspect: it
// measures nothing and reads no photograph, and it takes folders where the
// other two programs take the fixed ../input/ and ../output/.
#include "console/program.h"
#include "survey/merge.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: crosswalk-merge [--allow-different-values] --out DIR SURVEY...\n"
    "       crosswalk-merge --help | --version\n";

constexpr const char* kHelp =
    "crosswalk-merge - makes several surveys into one.\n"
    "\n"
    "Each SURVEY is a survey folder as crosswalk and crosswalk-inspect leave it\n"
    "(input/config.json, input/crosswalk/, input/template/, output/results.txt,\n"
    "output/inspect/). Into DIR it writes one survey laid out the same way:\n"
    "  DIR/output/results.txt    every survey's report lines, byte for byte, in\n"
    "                            the order of the photographs' file names as a\n"
    "                            Windows folder lists them\n"
    "  DIR/output/inspect/       one page, survey.csv, survey.geojson, the rows\n"
    "                            and the pictures; each row names its survey\n"
    "A photograph name found in two surveys keeps both rows; the second picture\n"
    "is renamed (NAME-SURVEY.jpg), never written over the first.\n"
    "\n"
    "A survey that is not complete (a report with fewer lines than it has\n"
    "photographs, no rows from crosswalk-inspect) is refused, and so are\n"
    "surveys measured with other tuning values or templates than the first.\n"
    "\n"
    "Options:\n"
    "  --out DIR                 the merged survey's folder (made when missing)\n"
    "  --allow-different-values  merge surveys measured with other values; the\n"
    "                            page then says which rows used which values\n"
    "  --help                    show this text\n"
    "  --version                 show the version\n";

const cw::Program kProgram("crosswalk-merge");

int Run(const std::vector<std::string>& args) {
  std::string out;
  bool allow = false;
  std::vector<std::string> dirs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help") return kProgram.Print(kHelp);
    if (a == "--version") return kProgram.PrintVersion(CROSSWALK_VERSION);
    if (a == "--allow-different-values") {
      allow = true;
    } else if (a == "--out") {
      if (i + 1 == args.size()) return kProgram.WrongCommandLine("--out needs a folder", kUsage);
      out = args[++i];
    } else if (a == "--") {
      dirs.insert(dirs.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else if (a.rfind("-", 0) == 0 && a.size() > 1) {
      return kProgram.WrongCommandLine("unknown option '" + a + "'", kUsage);
    } else {
      dirs.push_back(a);
    }
  }
  if (out.empty()) return kProgram.WrongCommandLine("--out DIR is missing", kUsage);
  if (dirs.empty()) return kProgram.WrongCommandLine("no survey to merge", kUsage);

  return kProgram.Guarded([&] {
    const std::vector<std::string> labels = cw::survey::SurveyLabels(dirs);
    std::vector<cw::survey::LoadedSurvey> surveys(dirs.size());
    std::string error;
    for (std::size_t k = 0; k < dirs.size(); ++k) {
      if (!cw::survey::LoadSurvey(dirs[k], &surveys[k], &error)) return kProgram.Fail(error);
      surveys[k].label = labels[k];
    }
    cw::survey::MergedSurvey merged;
    if (!cw::survey::MergeSurveys(surveys, allow, &merged, &error)) return kProgram.Fail(error);
    cw::survey::WriteMergedSurvey(merged, out, stderr);
    kProgram.Out("merged " + std::to_string(merged.rows.size()) + " photographs of " +
                 std::to_string(surveys.size()) + " surveys into " + out + "\n");
    return 0;
  });
}

}  // namespace

int main(int argc, char** argv) { return cw::RunProgram(argc, argv, Run); }
