#include "app/survey_tool.h"
#include "picture/messages.h"

#include "app/crosswalk.h"
#include "batch/batch.h"
#include "decode/decode.h"
#include "locate/cross_corr.h"
#include "picture/picture.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "report/report.h"
#include "survey/survey.h"
#include "survey/trace_row.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>

namespace cw {

using namespace picture_messages;

InspectOptions ParseInspectArgs(const std::vector<std::string>& args) {
  InspectOptions options;
  bool names_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (names_only || arg.empty() || arg[0] != '-') {
      options.names.push_back(arg);
    } else if (arg == "--") {
      names_only = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--panel-width" || arg.rfind("--panel-width=", 0) == 0) {
      std::string value;
      if (arg == "--panel-width") {
        if (i + 1 >= args.size()) {
          options.error = Say(kPanelWidthNeedsNumber);
          return options;
        }
        value = args[++i];
      } else {
        value = arg.substr(std::strlen("--panel-width="));
      }
      char* end = nullptr;
      errno = 0;
      const long width = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || errno != 0 || width < 100 || width > 4000) {
        options.error = Say(kPanelWidthRange, {value});
        return options;
      }
      options.panel_width = static_cast<int>(width);
    } else {
      options.error = Say(kUnknownOption, {arg});
      return options;
    }
  }
  return options;
}

namespace {

// A name asks for the photograph as the report writes it or as its file
// name gives it.
bool Names(const NamedImage& photo, const std::string& name) {
  return photo.name == name || ReportName(photo.name) == name;
}

// The second reading's memory, beside the trace the photograph keeps: it
// reads the decoded photograph once matching and conditioning are done,
// while the trace is held.
PhotoMemory WithSecondReading(PhotoMemory memory, const NamedImage& photo) {
  if (memory.kept_bytes == 0 || memory.base_bytes == 0) return memory;
  const ImageHeader header = ReadImageHeader(photo.bytes);
  cv::Size size(4032, 3024);
  if (header.size_known) size = cv::Size(header.width, header.height);
  const auto second = static_cast<std::uint64_t>(second::SecondReadingBytes(size));
  memory.base_bytes = std::max(memory.base_bytes, memory.kept_bytes + second);
  return memory;
}

// What the second reading of one photograph gave: its reading, or none
// when the photograph was not decoded or the reading itself failed.
struct SecondOutcome {
  bool made = false;
  second::SecondReading reading;
  const char* missing = survey::kSecondUnreadable;
};

// What is added to a photograph's measurement, beside it, for its row: its
// second reading and its doubts. The doubts are found there because they
// read the whole trace, which takes a while on a large photograph, and the
// rows are made one after another; when they could not be found there, they
// are found at the row's turn.
struct Checked {
  SecondOutcome second;
  std::optional<std::vector<doubt::Doubt>> doubts;
};

SecondOutcome ReadSecondOf(const cv::Mat& photo) {
  SecondOutcome out;
  if (photo.empty()) return out;
  // A failure of the check is no failure of the measurement: the report's
  // figures stand, the row says the check could not be made.
  try {
    out.reading = second::ReadSecond(photo);
    out.made = true;
  } catch (const std::bad_alloc&) {
    out.missing = survey::kSecondFailed;
  } catch (const cv::Exception&) {
    out.missing = survey::kSecondFailed;
  }
  return out;
}

}  // namespace

std::vector<std::size_t> ChoosePhotos(const std::vector<NamedImage>& targets,
                                      const std::vector<std::string>& names,
                                      const std::string& input_folder) {
  for (const std::string& wanted : names) {
    const bool found = std::any_of(targets.begin(), targets.end(),
                                   [&](const NamedImage& t) { return Names(t, wanted); });
    if (!found) {
      throw UnknownPhotoError(Say(kNoPhotographNamed, {ReportName(wanted), input_folder}));
    }
  }
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const bool wanted =
        names.empty() || std::any_of(names.begin(), names.end(),
                                     [&](const std::string& n) { return Names(targets[i], n); });
    if (wanted) chosen.push_back(i);
  }
  return chosen;
}

void MakeInspectFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(platform::Utf8Path(folder), ec);
  if (ec) {
    throw RunError(Say(kCannotMakeFolder, {folder, ec.message()}));
  }
}

std::string PictureFileName(const std::string& name, std::set<std::string>* used) {
  const std::string base = ReportName(name);
  // The name with its ending, the base cut (at a character's start) where
  // the whole would be longer than a file name may be.
  auto named = [&](const std::string& ending) {
    std::size_t keep = std::min(base.size(), platform::LongestOutputName() - ending.size());
    while (keep > 0 && keep < base.size() &&
           (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
      --keep;
    return base.substr(0, keep) + ending;
  };
  std::string file = named(".jpg");
  for (int k = 2; used->count(file) != 0; ++k) file = named("-" + std::to_string(k) + ".jpg");
  used->insert(file);
  return file;
}

int RunInspect(const Tuning& tuning, const RunPaths& paths, const std::string& inspect_folder,
               const std::vector<std::string>& names, int panel_width, std::FILE* out,
               std::FILE* err) {
  const crosswalk tool;
  const std::vector<NamedImage> targets = tool.image_read(paths.input_folder, /*decode=*/false);
  const std::vector<NamedImage> templates = tool.image_read(paths.template_folder, /*decode=*/true);

  const std::vector<std::size_t> chosen = ChoosePhotos(targets, names, paths.input_folder);
  if (targets.empty()) {
    // Nothing to draw: the previous survey stays whole, and the user hears so.
    platform::WriteText(err, "warning: " + inspect_folder +
                                 ": no photograph to draw, so the survey there was kept as it "
                                 "was\n");
    return 0;
  }
  MakeInspectFolder(inspect_folder);
  // One run at a time writes the survey; every file is written under a
  // temporary name and put in place at the end, so that a run that ends
  // early leaves the previous survey whole.
  survey::SurveyFiles files(inspect_folder);
  // A run on a few photographs keeps the other rows: only those of a survey
  // measured with the same values and templates.
  const survey::SurveyBasis basis = survey::BasisOf(tuning, templates);
  if (!names.empty()) files.KeepPrevious(basis);

  // The templates' spectra are kept for the run as far as memory allows.
  SpectrumStore spectra;
  PipelineContext context =
      MakePipelineContext(tuning, templates, methods[kRunMethod].code, !chosen.empty());
  context.spectra = &spectra;
  std::vector<NamedImage> inputs;
  inputs.reserve(chosen.size());
  for (const std::size_t index : chosen) inputs.push_back(targets[index]);

  // The photographs are scheduled, admitted and retried as the batch does
  // it; each keeps its trace until its picture is drawn, in listing order.
  std::set<std::string> used = files.PicturesKept(targets, chosen);  // kept rows' pictures
  std::vector<survey::SurveyRow> survey_rows;  // one per photograph, for the survey page
  // Each photograph's second reading, from the photograph its measurement
  // decoded, and its doubts, kept by its path until its commit.
  std::mutex seconds_mutex;
  std::map<std::string, Checked> seconds;
  const auto measure = [&](const NamedImage& photo, PhotoMemory* memory, PhotoTrace* trace) {
    PhotoOutcome outcome = MeasureInBatch(photo, context, trace, memory);
    // A photograph whose memory ran out is measured again alone; its second
    // reading waits for that.
    if (outcome.out_of_memory) return outcome;
    Checked checked;
    checked.second = ReadSecondOf(trace->photo);
    try {
      checked.doubts = doubt::DoubtsOf(*trace, outcome.result,
                                       checked.second.made ? &checked.second.reading : nullptr);
    } catch (const std::bad_alloc&) {
    } catch (const cv::Exception&) {
    }
    const std::lock_guard<std::mutex> lock(seconds_mutex);
    seconds[photo.path] = std::move(checked);
    return outcome;
  };
  const auto commit = [&](std::size_t, const NamedImage& photo, const PhotoOutcome& outcome,
                          const PhotoTrace* kept) {
    const PhotoTrace& trace = *kept;
    Checked checked;
    {
      const std::lock_guard<std::mutex> lock(seconds_mutex);
      const auto found = seconds.find(photo.path);
      if (found != seconds.end()) {
        checked = std::move(found->second);
        seconds.erase(found);
      }
    }
    const SecondOutcome& second = checked.second;
    const second::SecondReading* reading = second.made ? &second.reading : nullptr;
    for (const std::string& warning : outcome.warnings) {
      platform::WriteText(err, warning + "\n");
    }
    InspectSubject subject;
    subject.name = photo.name;
    subject.templates = &templates;
    subject.photo = trace.photo;
    subject.second = reading;
    const std::string file = PictureFileName(photo.name, &used);
    const std::string path = inspect_folder + file;
    // The row first: its doubts are drawn on the picture too.
    if (!checked.doubts) checked.doubts = doubt::DoubtsOf(trace, outcome.result, reading);
    survey::SurveyRow row = survey::RowFromTrace(photo, outcome.result, trace, templates, path,
                                                 reading, second.missing, *checked.doubts);
    // A picture that cannot be drawn or encoded is this photograph's
    // warning; the run goes on.
    std::string problem;
    try {
      const cv::Mat picture =
          DrawInspection(subject, outcome.result, trace, panel_width, row.doubts);
      files.AddPicture(file, picture, &problem);
    } catch (const cv::Exception& e) {
      problem = Say(kCannotDrawPicture, {path, e.err});
    } catch (const std::bad_alloc&) {
      problem = Say(kCannotDrawPicture, {path, Say(kOutOfMemory)});
    }
    if (!problem.empty()) platform::WriteText(err, Say(kWarning, {problem}) + "\n");
    survey_rows.push_back(std::move(row));
    const std::string line = InspectLine(photo.name, outcome.result, trace, path);
    platform::WriteText(out, line + "\n");
  };
  const auto drawing = [panel_width](ImageSize photo) {
    return PictureBytes({photo.width, photo.height}, panel_width);
  };
  // The photographs are admitted with their second reading's memory too.
  BatchOptions options = MachineBatchOptions(templates, /*keep_traces=*/true, drawing, &spectra);
  options.plan = [plan = options.plan](const NamedImage& photo) {
    return WithSecondReading(plan(photo), photo);
  };
  RunBatch(inputs, measure, commit, options);
  // The page, the spreadsheet and the map layer of the whole run.
  files.Commit(survey_rows, targets, paths, basis, err);
  return 0;
}

}  // namespace cw
