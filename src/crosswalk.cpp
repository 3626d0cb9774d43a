#include "crosswalk.h"

#include "console/progress.h"
#include "io/photo_io.h"
#include "locate/condition.h"
#include "report/report.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <opencv2/imgproc.hpp>


#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <optional>
#include <thread>

namespace cw {

const char* const methods[6] = {"TM_CCOEFF",       "TM_CCOEFF_NORMED", "TM_CCORR",
                                "TM_CCORR_NORMED", "TM_SQDIFF",        "TM_SQDIFF_NORMED"};

namespace {

void PrintLine(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

std::vector<NamedImage> crosswalk::image_read(const std::string& folder_path, bool decode) const {
  const std::vector<std::string> files = ListPhotoFiles(folder_path);
  ProgressDisplay display(stderr, static_cast<long>(files.size()), "", IsTerminal(stderr));
  std::vector<NamedImage> result;
  result.reserve(files.size());
  for (const std::string& file : files) {
    NamedImage item;
    item.name = NameOf(file);
    item.path = folder_path + file;
    if (ReadFileBytes(item.path, &item.bytes, &item.read_error) && decode) {
      item.image = DecodeBytes(item.bytes);
      item.bytes.clear();
      item.bytes.shrink_to_fit();
    }
    result.push_back(std::move(item));
    display.Advance();
  }
  display.Close();
  return result;
}

PhotoOutcome MeasurePhoto(const NamedImage& photo, const PipelineContext& context,
                          PhotoTrace* trace) {
  PhotoOutcome outcome;
  // A warning names the file as the report names the photograph: control
  // characters in a name must not break the console's lines either.
  if (!photo.read_error.empty()) {
    outcome.result = MeasurementResult::Error(MeasureError::kUnreadable);
    outcome.warning = "warning: " + ReportName(photo.path) + ": cannot be read (" +
                      photo.read_error + "); its line says ERROR";
    return outcome;
  }
  std::string cause;
  const cv::Mat image = photo.image.empty() ? DecodeBytes(photo.bytes, &cause) : photo.image;
  if (image.empty()) {
    // OpenCV's own exception text (file, line, function) says nothing to a
    // user; the decoders' plain complaints do.
    if (cause.find("OpenCV(") != std::string::npos) cause = "its header or data cannot be read";
    outcome.result = MeasurementResult::Error(MeasureError::kUnreadable);
    outcome.warning = "warning: " + ReportName(photo.path) + ": cannot be decoded as an image (" +
                      ReportName(cause) + "); its line says ERROR";
    return outcome;
  }
  NamedImage decoded{photo.name, photo.path, image, {}, {}};

  // 1. Localisation.
  const cv::Mat img_resize = cw_locate(decoded, *context.templates, context.method,
                                       trace != nullptr ? &trace->locate : nullptr);
  if (trace != nullptr) {
    trace->located = true;
    trace->img_resize = img_resize;
  }
  if (img_resize.empty()) {
    outcome.result = MeasurementResult::Error(MeasureError::kEmptyCutout);
    return outcome;
  }

  // 2-5. Conditioning.
  if (!context.gamma_error.empty()) throw RunError(context.gamma_error);
  const ConditionedImages binary = Condition(img_resize, context.gamma_table, *context.config);
  if (trace != nullptr) {
    trace->closed = binary.closed;
    trace->plain = binary.plain;
  }

  // 6. Scan axis.
  ScanLine line;
  if (!PCA(binary.closed, &line)) {
    outcome.result = MeasurementResult::Error(MeasureError::kNoWhite);
    return outcome;
  }
  if (trace != nullptr) {
    trace->has_line = true;
    trace->line = line;
  }

  // 7. Measurement.
  outcome.result = counter(binary.closed, binary.plain, line.vec1, line.vec2, *context.config,
                           trace != nullptr ? &trace->measure : nullptr);
  return outcome;
}

PipelineContext MakePipelineContext(const RunConfig& config,
                                    const std::vector<NamedImage>& templates, int method,
                                    bool any_photo) {
  if (any_photo && templates.empty()) {
    // Nothing to match any photograph against: the run ends before the
    // first one.
    throw RunError(
        "no template to match the photographs against: the template folder holds no .JPG file");
  }
  PipelineContext context;
  context.config = &config;
  context.templates = &templates;
  context.method = method;
  if (any_photo) {
    try {
      context.gamma_table = MakeGammaTable(config.gamma);
    } catch (const RunError& e) {
      context.gamma_error = e.what();
    }
  }
  return context;
}

PhotoOutcome MeasureInBatch(const NamedImage& photo, const PipelineContext& context,
                            PhotoTrace* trace) {
  try {
    return MeasurePhoto(photo, context, trace);
  } catch (const RunError&) {
    throw;
  } catch (const cv::Exception& e) {
    PhotoOutcome outcome;
    outcome.result = MeasurementResult::Error(MeasureError::kUnreadable);
    outcome.warning = "warning: " + ReportName(photo.path) + ": cannot be measured (" +
                      ReportName(e.what()) + "); its line says ERROR";
    return outcome;
  } catch (const std::exception& e) {
    // Anything else (memory exhausted, say) ends the run here, in order,
    // naming the photograph.
    std::string message = ReportName(photo.path);
    message += ": cannot be measured: ";
    message += ReportName(e.what());
    throw RunError(message);
  }
}

void crosswalk::cw_detector(const std::vector<NamedImage>& targets,
                            const std::vector<NamedImage>& templates, int method,
                            const RunConfig& config, const RunPaths& paths) const {
  report_clear(paths.report);
  ProgressDisplay display(stderr, -1, "枚", IsTerminal(stderr));

  const PipelineContext context =
      MakePipelineContext(config, templates, method, !targets.empty());

  // Photographs are measured several at once and committed strictly in
  // order: the line of photograph k is appended only after the lines of the
  // photographs before it, and a photograph that ends the run stops the
  // commits there, so the report always holds the lines of a prefix.
  struct Item {
    std::size_t index = 0;
    PhotoOutcome outcome;
    std::exception_ptr failure;
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t tokens = std::clamp<std::size_t>(cores, 2, 32);
  std::atomic<bool> stop{false};
  std::size_t next = 0;
  std::exception_ptr fatal;

  tbb::parallel_pipeline(
      tokens,
      tbb::make_filter<void, std::size_t>(
          tbb::filter_mode::serial_in_order,
          [&](tbb::flow_control& fc) -> std::size_t {
            if (next >= targets.size() || stop.load()) {
              fc.stop();
              return 0;
            }
            return next++;
          }) &
          tbb::make_filter<std::size_t, Item>(
              tbb::filter_mode::parallel,
              [&](std::size_t index) -> Item {
                Item item;
                item.index = index;
                if (stop.load()) return item;
                try {
                  item.outcome = MeasureInBatch(targets[index], context);
                } catch (...) {
                  item.failure = std::current_exception();
                }
                return item;
              }) &
          tbb::make_filter<Item, void>(
              tbb::filter_mode::serial_in_order, [&](Item item) {
                if (fatal) return;
                if (item.failure) {
                  fatal = item.failure;
                  stop.store(true);
                  return;
                }
                try {
                  if (!item.outcome.warning.empty()) display.Message(item.outcome.warning);
                  report_append(paths.report, targets[item.index].name, item.outcome.result);
                  display.Advance();
                } catch (const RunError&) {
                  fatal = std::current_exception();
                  stop.store(true);
                }
              }));
  if (fatal) {
    display.Close();
    std::rethrow_exception(fatal);
  }
  display.Close();
}

int crosswalk::main(const RunConfig& config, const RunPaths& paths) const {
  PrintLine("");
  PrintLine("[input images loading...]");
  const Stopwatch loading;
  PrintLine("crosswalk images...");
  const std::vector<NamedImage> targets = image_read(paths.input_folder, /*decode=*/false);
  PrintLine("template images...");
  const std::vector<NamedImage> templates = image_read(paths.template_folder, /*decode=*/true);
  PrintLine(("[input images loaded(time taken:" + FormatSeconds(loading.Seconds()) + " s)!]").c_str());

  PrintLine("");
  PrintLine("[crosswalk detecting and counting...]");
  const Stopwatch measuring;
  cw_detector(targets, templates, cv::TM_CCOEFF_NORMED, config, paths);
  PrintLine(("[crosswalk detected(time taken:" + FormatSeconds(measuring.Seconds()) + " s)!]").c_str());
  return 0;
}

}  // namespace cw
