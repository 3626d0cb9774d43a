// crosswalk-merge: makes the surveys of several runs (days, districts, the
// shards of a survey run on a cluster) into one survey folder: one report,
// one page, one spreadsheet, one map layer, the pictures beside them.
// A program of its own rather than an option of crosswalk-inspect: it
// measures nothing and reads no photograph, and it takes folders where the
// other two programs take the fixed ../input/ and ../output/.
#include "console/program.h"
#include "lang/words.h"
#include "survey/merge.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: crosswalk-merge [--allow-different-values] --out DIR SURVEY...\n"
    "       crosswalk-merge --help | --version\n";

// --help and the command line's errors, in the user's language.
constexpr cw::Words kHelp{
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
    "  --version                 show the version\n",
    "crosswalk-merge - いくつかの調査を 1 つにまとめます。\n"
    "\n"
    "SURVEY はそれぞれ crosswalk と crosswalk-inspect が残した調査のフォルダーです\n"
    "(input/config.json、input/crosswalk/、input/template/、output/results.txt、\n"
    "output/inspect/)。DIR に同じ形の調査を 1 つ書きます:\n"
    "  DIR/output/results.txt    各調査の報告の行をそのまま、Windows のフォルダーが\n"
    "                            並べる写真のファイル名の順に\n"
    "  DIR/output/inspect/       ページ 1 つ、survey.csv、survey.geojson、行のファイル\n"
    "                            と図。各行はどの調査のものかを示します\n"
    "2 つの調査にある同じ名前の写真は両方の行を残し、2 枚目の図は名前を変えます\n"
    "(NAME-SURVEY.jpg)。1 枚目を上書きすることはありません。\n"
    "\n"
    "未完成の調査 (写真より報告の行が少ない、crosswalk-inspect の行がない) は断り、\n"
    "最初の調査と違うチューニングの値やテンプレートで測った調査も断ります。\n"
    "\n"
    "オプション:\n"
    "  --out DIR                 まとめた調査のフォルダー (なければ作ります)\n"
    "  --allow-different-values  違う値で測った調査もまとめます。ページはどの行を\n"
    "                            どの値で測ったかを示します\n"
    "  --help                    この説明を表示します\n"
    "  --version                 版を表示します\n"};
constexpr cw::Words kOutNeedsFolder{"--out needs a folder", "--out にはフォルダーが要ります"};
constexpr cw::Words kUnknownOption{"unknown option '{1}'", "知らないオプション '{1}'"};
constexpr cw::Words kOutMissing{"--out DIR is missing", "--out DIR がありません"};
constexpr cw::Words kNoSurvey{"no survey to merge", "まとめる調査がありません"};
constexpr cw::Words kMerged{"merged {1} photographs of {2} surveys into {3}",
                            "{2} 個の調査の写真 {1} 枚を {3} にまとめました"};

const cw::Program kProgram("crosswalk-merge");

int Run(const std::vector<std::string>& args) {
  std::string out;
  bool allow = false;
  std::vector<std::string> dirs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help") return kProgram.Print(cw::Say(kHelp));
    if (a == "--version") return kProgram.PrintVersion(CROSSWALK_VERSION);
    if (a == "--allow-different-values") {
      allow = true;
    } else if (a == "--out") {
      if (i + 1 == args.size()) return kProgram.WrongCommandLine(cw::Say(kOutNeedsFolder), kUsage);
      out = args[++i];
    } else if (a == "--") {
      dirs.insert(dirs.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else if (a.rfind("-", 0) == 0 && a.size() > 1) {
      return kProgram.WrongCommandLine(cw::Say(kUnknownOption, {a}), kUsage);
    } else {
      dirs.push_back(a);
    }
  }
  if (out.empty()) return kProgram.WrongCommandLine(cw::Say(kOutMissing), kUsage);
  if (dirs.empty()) return kProgram.WrongCommandLine(cw::Say(kNoSurvey), kUsage);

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
    kProgram.Out(cw::Say(kMerged, {std::to_string(merged.rows.size()),
                                   std::to_string(surveys.size()), out}) +
                 "\n");
    return 0;
  });
}

}  // namespace

int main(int argc, char** argv) { return cw::RunProgram(argc, argv, Run); }
