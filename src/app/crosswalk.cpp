#include "app/crosswalk.h"
#include "lang/words.h"

#include "batch/batch.h"
#include "locate/cross_corr.h"
#include "batch/photo_io.h"
#include "config/tuning.h"
#include "console/progress.h"
#include "platform/console.h"
#include "report/report.h"

#include <string>

namespace cw {

namespace {
// The driver's messages, English and Japanese side by side.
constexpr Words kUtf8Note{
    "note: {1} is written in {2}: the machine's code page {3} cannot hold its Japanese labels",
    "注意: {1} は {2} で書きます: このコンピューターのコードページ {3} は報告の日本語の見出しを"
    "書けません"};
constexpr Words kNameNotWritable{
    "warning: {1}: its name holds characters that {2} cannot write; the report writes them \"?\"",
    "警告: {1}: 名前に {2} で書けない文字があります。報告ではその文字を \"?\" と書きます"};
}  // namespace

namespace {

void PrintLine(const char* text) {
  platform::WriteText(platform::Stream::kOut, std::string(text) + "\n");
}

}  // namespace

std::vector<NamedImage> crosswalk::image_read(const std::string& folder_path, bool decode) const {
  std::vector<NamedImage> result = ReadFolder(folder_path, decode);
  if (!decode && result.empty()) {
    platform::WriteText(platform::Stream::kErr, NoPhotographWarning(folder_path) + "\n");
  }
  return result;
}

void crosswalk::cw_detector(const std::vector<NamedImage>& targets,
                            const std::vector<NamedImage>& templates, int method,
                            const Tuning& tuning, const RunPaths& paths) const {
  if (!targets.empty()) RequireUsableTuning(tuning);  // before the old report is emptied
  report_clear(paths.report);
  ProgressDisplay display(stderr, -1, "枚", IsTerminal(stderr));
  const TextEncoding encoding = ReportTextEncoding();
  if (encoding.byte_order_mark) {
    display.Message(Say(
        kUtf8Note, {paths.report, encoding.Describe(), std::to_string(platform::AnsiCodePage())}));
  }

  // The templates' spectra are kept for the run as far as memory allows.
  SpectrumStore spectra;
  PipelineContext context = MakePipelineContext(tuning, templates, method, !targets.empty());
  context.spectra = &spectra;

  // Photographs are measured several at once, as many as the memory budget
  // holds, and their lines appended strictly in order; a photograph that
  // ends the run stops the lines there, so the report always holds the
  // lines of a prefix.
  const auto measure = [&](const NamedImage& photo, PhotoMemory* memory, PhotoTrace* trace) {
    return MeasureInBatch(photo, context, trace, memory);
  };
  const auto commit = [&](std::size_t index, const NamedImage&, const PhotoOutcome& outcome,
                          const PhotoTrace*) {
    for (const std::string& w : outcome.warnings) display.Message(w);
    if (!report_append(paths.report, targets[index].name, outcome.result)) {
      display.Message(
          Say(kNameNotWritable, {ReportName(targets[index].path), encoding.Describe()}));
    }
    display.Advance();
  };
  try {
    RunBatch(targets, measure, commit,
             MachineBatchOptions(templates, /*keep_traces=*/false, {}, &spectra));
  } catch (...) {
    display.Close();
    throw;
  }
  display.Close();
}

int crosswalk::main(const Tuning& tuning, const RunPaths& paths) const {
  report_lock(paths.report);
  PrintLine("");
  PrintLine("[input images loading...]");
  const Stopwatch loading;
  PrintLine("crosswalk images...");
  const std::vector<NamedImage> targets = image_read(paths.input_folder, /*decode=*/false);
  PrintLine("template images...");
  const std::vector<NamedImage> templates = image_read(paths.template_folder, /*decode=*/true);
  PrintLine(
      ("[input images loaded(time taken:" + FormatSeconds(loading.Seconds()) + " s)!]").c_str());

  PrintLine("");
  PrintLine("[crosswalk detecting and counting...]");
  const Stopwatch measuring;
  cw_detector(targets, templates, methods[kRunMethod].code, tuning, paths);
  PrintLine(
      ("[crosswalk detected(time taken:" + FormatSeconds(measuring.Seconds()) + " s)!]").c_str());
  return 0;
}

}  // namespace cw
