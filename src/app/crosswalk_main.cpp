// The crosswalk program: reads the configuration, then runs the batch.
// Everything it does is in the library; this file only handles the command
// line and turns failures into one line on standard error and an exit code.
#include "config/tuning.h"
#include "console/program.h"
#include "app/crosswalk.h"
#include "lang/words.h"
#include "memory/buffer_cache.h"
#include "types.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: crosswalk [--help | --version]\n";

// --help, in the user's language.
constexpr cw::Words kHelp{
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
    "README.md with the source.\n",
    "crosswalk - 横断歩道の白線の塗装がどれだけ摩耗しているかを測ります。\n"
    "\n"
    "調査フォルダーの run/ フォルダーから引数なしで起動します。その横に\n"
    "input/ と output/ があること:\n"
    "\n"
    "  ../input/config.json    7 つの調整値 (すべて必須)\n"
    "  ../input/crosswalk/     写真 (*.JPG、大文字小文字は問いません)\n"
    "  ../input/template/      テンプレート写真 (*.JPG)。どのテンプレートも\n"
    "                          どの写真より大きくてはいけません\n"
    "  ../output/              あらかじめ作っておくこと。results.txt をここに書きます\n"
    "\n"
    "写真ごとに横断歩道を見つけて白線を数え、フォルダーに並ぶ順に 1 枚 1 行を\n"
    "../output/results.txt に書きます。測定が始まると前回の報告は空にされます。\n"
    "残したい報告は写しを取っておいてください。行は次のとおりです:\n"
    "\n"
    "  NAME => 横断歩道本数:  7本　摩耗率: 12.35%\n"
    "\n"
    "(白線の本数、次に塗装が摩耗した割合 (%))。測れなかった写真は\n"
    "\n"
    "  NAME => 横断歩道本数:ERROR本　摩耗率:ERROR\n"
    "\n"
    "となります (横断歩道が見つからない、またはファイルを読めない。読めないときは\n"
    "標準エラーに警告が出ます)。\n"
    "\n"
    "終了状態: 0 はすべての写真に行があること。1 は途中で終わったこと (標準\n"
    "エラーの 1 行がファイルと原因を示します。それまでの行は残ります)。2 は\n"
    "コマンドラインの誤り。\n"
    "\n"
    "オプション:\n"
    "  --help      この説明を表示します\n"
    "  --version   版を表示します\n"
    "\n"
    "調整値、すべてのメッセージ、精度の目安、各写真の測り方を描いて調査ページを\n"
    "書く crosswalk-inspect は、付属の案内で説明しています: Windows 版の zip では\n"
    "crosswalk.exe の横の README-ja.txt (日本語) と README-en.txt、ソースでは\n"
    "README.md です。\n"};

constexpr cw::Words kUnexpectedArgument{"unexpected argument '{1}'", "余分な引数 '{1}'"};
constexpr cw::Words kWhereToStart{
    "; start crosswalk from the run/ folder of a survey, beside its input/ and output/ folders "
    "(there is no {1}/ here)",
    "。crosswalk は調査フォルダーの run/ フォルダー (input/ と output/ の横) から起動してください"
    " (ここには {1}/ がありません)"};

// When the configuration cannot be opened because there is no ../input/ at
// all, the program was most likely started from the wrong folder.
std::string WithWhereToStart(const std::string& error, const std::string& config_path) {
  std::error_code ec;
  const std::filesystem::path input = std::filesystem::path(config_path).parent_path();
  if (std::filesystem::is_directory(input, ec)) return error;
  return error + cw::Say(kWhereToStart, {input.generic_string()});
}

const cw::Program kProgram("crosswalk");

int Run(const std::vector<std::string>& args) {
  if (!args.empty()) {
    const std::string& arg = args[0];
    if (args.size() == 1 && arg == "--help") return kProgram.Print(cw::Say(kHelp));
    if (args.size() == 1 && arg == "--version") return kProgram.PrintVersion(CROSSWALK_VERSION);
    return kProgram.WrongCommandLine(cw::Say(kUnexpectedArgument, {arg}), kUsage);
  }

  // Matching reuses its large buffers instead of asking the system for them
  // afresh each time.
  cw::InstallBufferCacheForThisMachine();

  const cw::RunPaths paths;
  cw::Tuning tuning;
  std::string error;
  if (!cw::ReadTuning(paths.config, &tuning, &error)) {
    return kProgram.Fail(WithWhereToStart(error, paths.config));
  }
  return kProgram.Guarded([&] { return cw::crosswalk().main(tuning, paths); });
}

}  // namespace

int main(int argc, char** argv) { return cw::RunProgram(argc, argv, Run); }
