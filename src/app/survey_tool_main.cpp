// crosswalk-inspect: draws, for every photograph (or the ones named), a
// picture of what its measurement computed, and prints its figures. Started
// from the same folder as crosswalk, it reads the same configuration,
// photographs and templates, and writes only into ../output/inspect/.
#include "config/tuning.h"
#include "console/program.h"
#include "app/crosswalk.h"
#include "lang/words.h"
#include "memory/buffer_cache.h"
#include "app/survey_tool.h"
#include "types.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: crosswalk-inspect [--panel-width PX] [--] [NAME...]\n"
    "       crosswalk-inspect --help | --version\n";

// --help, in the user's language.
constexpr cw::Words kHelp{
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
    "                    report's figures beside the second reading's and the\n"
    "                    doubts (reasons not to trust a line, with a retake\n"
    "                    hint), GPS positions)\n"
    "  survey.csv        the same table for a spreadsheet (Excel)\n"
    "  survey.geojson    the photographs with GPS positions, for a map (QGIS)\n"
    "\n"
    "The picture has four cells:\n"
    "  top left      the photograph: the best template's box (yellow), the\n"
    "                widened box that is cut out (cyan) and the second\n"
    "                reading's row and stripes (pink)\n"
    "  top right     the closed binary image: the scan line (blue), the runs\n"
    "                along it longer than the end threshold T (green) and the\n"
    "                others (red), the crossing's ends L and R (magenta), the\n"
    "                band's top and bottom rows (orange)\n"
    "  bottom left   the plain binary image turned level: the trimming box\n"
    "                (yellow) and the white pixels counted in it (green)\n"
    "  bottom right  the figures: count, wear rate, white count and ideal area,\n"
    "                the second reading's count and wear rate, and the doubts\n"
    "\n"
    "Options:\n"
    "  --panel-width PX  the widest a cell may be (default 800)\n"
    "  --                the arguments after it are names, even if they begin with -\n"
    "  --help            show this text\n"
    "  --version         show the version\n",
    "crosswalk-inspect - crosswalk がどう測ったかを写真ごとに描きます。\n"
    "\n"
    "crosswalk と同じフォルダーから起動します。同じ ../input/config.json、\n"
    "../input/crosswalk/、../input/template/ を読み、crosswalk とまったく同じに\n"
    "測ります。\n"
    "\n"
    "NAME を付けなければすべての写真を、名前 (報告に書かれる名前、つまり .JPG を除いた\n"
    "ファイル名) を付ければその写真だけを調べます。写真ごとに\n"
    "../output/inspect/NAME.jpg を書き (フォルダーがなければ作ります)、1 行を\n"
    "表示します: 報告の行、数えた白の画素と理想の白の面積 (または誤りの符号)、\n"
    "絵のパス。../output/results.txt には触れません。\n"
    "\n"
    "../output/inspect/ に書くもの:\n"
    "  NAME.jpg          写真 1 枚に 1 枚の絵 (下記)\n"
    "  thumbs/           ページ用の各絵の縮小版\n"
    "  index.html        調査ページ: ウェブブラウザーで開きます (まとめ、摩耗率の\n"
    "                    ヒストグラム、報告の数値と 2 つ目の読み取りの数値、疑い\n"
    "                    (行を信じない理由と撮り直しのヒント) の付いた並べ替えできる\n"
    "                    表、GPS 位置)\n"
    "  survey.csv        表計算 (Excel) 用の同じ表\n"
    "  survey.geojson    GPS 位置のある写真、地図 (QGIS) 用\n"
    "\n"
    "絵は 4 つの区画です:\n"
    "  左上    写真: いちばん合ったテンプレートの枠 (黄)、切り出す広げた枠 (水色)、\n"
    "          2 つ目の読み取りの列と白線 (ピンク)\n"
    "  右上    閉じた白黒画像: 走査線 (青)、その上で終端のしきい値 T より長い連なり\n"
    "          (緑) とそれ以外 (赤)、横断歩道の両端 L と R (赤紫)、帯の上端と下端 (橙)\n"
    "  左下    水平に回した白黒画像: 切り取りの枠 (黄) とその中で数えた白の画素 (緑)\n"
    "  右下    数値: 本数、摩耗率、白の画素数と理想の面積、2 つ目の読み取りの本数と\n"
    "          摩耗率、疑い\n"
    "\n"
    "オプション:\n"
    "  --panel-width PX  区画の最大の幅 (既定 800)\n"
    "  --                これより後の引数は - で始まっても名前として扱います\n"
    "  --help            この説明を表示します\n"
    "  --version         版を表示します\n"};

const cw::Program kProgram("crosswalk-inspect");

int Run(const std::vector<std::string>& args) {
  const cw::InspectOptions options = cw::ParseInspectArgs(args);
  if (!options.error.empty()) return kProgram.WrongCommandLine(options.error, kUsage);
  if (options.help) return kProgram.Print(cw::Say(kHelp));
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
