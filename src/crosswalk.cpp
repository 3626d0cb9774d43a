#include "crosswalk.h"

#include "condition/condition.h"
#include "console/progress.h"
#include "decode/decode.h"
#include "io/photo_io.h"
#include "memory/budget.h"
#include "memory/buffer_cache.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "report/report.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <utility>

namespace cw {

const MatchMethod methods[6] = {
    {"TM_CCOEFF", cv::TM_CCOEFF}, {"TM_CCOEFF_NORMED", cv::TM_CCOEFF_NORMED},
    {"TM_CCORR", cv::TM_CCORR},   {"TM_CCORR_NORMED", cv::TM_CCORR_NORMED},
    {"TM_SQDIFF", cv::TM_SQDIFF}, {"TM_SQDIFF_NORMED", cv::TM_SQDIFF_NORMED},
};

namespace {

void PrintLine(const char* text) {
  platform::WriteText(platform::Stream::kOut, std::string(text) + "\n");
}

// One photograph on its way through the batch: its bytes, read at its
// turn, and its share of the memory budget.
struct PhotoJob {
  NamedImage photo;
  PhotoMemory memory;
};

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
    // Photographs are only listed here; each is read at its turn.
    if (decode && ReadImageFile(item.path, &item.bytes, &item.read_error)) {
      DecodedImage decoded = DecodeImage(item.bytes);
      item.image = decoded.image;
      if (!decoded.ok()) item.read_error = decoded.error;
      item.bytes.clear();
      item.bytes.shrink_to_fit();
    }
    result.push_back(std::move(item));
    display.Advance();
  }
  display.Close();
  return result;
}

std::string PhotoWarning(const std::string& path, const std::string& what,
                         const std::string& detail) {
  // A warning names the file as the report names the photograph: control
  // characters in a name must not break the console's lines either.
  std::string text = "warning: ";
  text += ReportName(path);
  text += ": ";
  text += what;
  text += " (";
  text += ReportName(detail);
  text += "); its line says ERROR";
  return text;
}

std::string FormatGigabytes(std::uint64_t bytes) {
  const std::uint64_t tenths = (bytes + 50'000'000) / 100'000'000;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

PhotoMemory PlanPhotoMemory(const NamedImage& photo, const std::vector<ImageSize>& template_sizes,
                            std::uint64_t ceiling) {
  PhotoMemory memory;
  if (!photo.read_error.empty() || !photo.image.empty()) return memory;
  const ImageHeader header = ReadImageHeader(photo.bytes);
  ImageSize size{4032, 3024};
  if (header.size_known) {
    const std::int64_t w = header.width;
    const std::int64_t h = header.height;
    // Beyond what the decoder takes it refuses the file itself, at once.
    if (w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels) return memory;
    size = {header.width, header.height};
  }
  memory.base_bytes = PhotoBaseBytes(size, photo.bytes.size());
  memory.match_bytes = LargestMatchBytes(size, template_sizes);
  const std::uint64_t need = memory.base_bytes + memory.match_bytes;
  if (header.size_known && need > ceiling) {
    memory.refusal = "it claims " + std::to_string(size.width) + " × " +
                     std::to_string(size.height) + " pixels; measuring it would need about " +
                     FormatGigabytes(need) + " GB, more than the " + FormatGigabytes(ceiling) +
                     " GB this run may use";
    memory.base_bytes = 0;
    memory.match_bytes = 0;
  }
  return memory;
}

bool RetryAlone(const PhotoOutcome& outcome, bool was_alone, bool had_company) {
  return outcome.out_of_memory && !was_alone && had_company;
}

namespace {

PhotoOutcome ErrorOutcome(MeasureError code, std::string warning = "") {
  PhotoOutcome outcome;
  outcome.result = MeasurementResult::Error(code);
  if (!warning.empty()) outcome.warnings.push_back(std::move(warning));
  return outcome;
}

MeasurementResult Finish(MeasureTrace* trace, MeasureStage stage, const MeasurementResult& r) {
  if (trace != nullptr) {
    trace->ended_at = stage;
    trace->result = r;
  }
  return r;
}

}  // namespace

namespace {

// The measurement of a decoded photograph: localisation, conditioning, the
// scan axis and the stripe measurement.
PhotoOutcome MeasureDecoded(const NamedImage& decoded, const PipelineContext& context,
                            PhotoTrace* trace, PhotoMemory* memory) {
  const crosswalk stages;
  const Tuning& tuning = *context.tuning;

  // Localisation. Every match beyond the first that runs at once needs room
  // in the budget; what the matches held is given back after.
  int parallel_matches = 0;
  if (memory != nullptr) {
    parallel_matches = 1;
    while (!memory->alone &&
           static_cast<std::size_t>(parallel_matches) < context.templates->size() &&
           memory->admission.TryGrow(memory->match_bytes)) {
      ++parallel_matches;
    }
  }
  const cv::Mat img_resize =
      cw_locate(decoded, *context.templates, context.method,
                trace != nullptr ? &trace->locate : nullptr, parallel_matches);
  if (memory != nullptr && !memory->alone) memory->admission.ShrinkTo(memory->base_bytes);
  if (trace != nullptr) {
    trace->located = true;
    trace->img_resize = img_resize;
  }
  if (img_resize.empty()) return ErrorOutcome(MeasureError::kEmptyCutout);

  // Conditioning.
  tuning.gamma.Get();
  const ConditionParams params{tuning.s_thresh.Get(), tuning.num_morpho_iter.Get()};
  const ConditionedImages binary = Condition(img_resize, context.gamma_table, params);
  if (trace != nullptr) {
    trace->closed = binary.closed;
    trace->plain = binary.plain;
  }

  // Scan axis.
  ScanLine line;
  if (!stages.PCA(binary.closed, &line)) return ErrorOutcome(MeasureError::kNoWhite);
  if (trace != nullptr) {
    trace->has_line = true;
    trace->line = line;
  }

  // Stripe measurement.
  PhotoOutcome outcome;
  outcome.result = stages.counter(binary.closed, binary.plain, line, tuning,
                                  trace != nullptr ? &trace->measure : nullptr);
  return outcome;
}

}  // namespace

PhotoOutcome MeasurePhoto(const NamedImage& photo, const PipelineContext& context,
                          PhotoTrace* trace, PhotoMemory* memory) {
  // Decoding.
  if (!photo.read_error.empty()) {
    return ErrorOutcome(MeasureError::kUnreadable,
                        PhotoWarning(photo.path, "cannot be read", photo.read_error));
  }
  if (memory != nullptr && !memory->refusal.empty()) {
    return ErrorOutcome(MeasureError::kUnreadable,
                        PhotoWarning(photo.path, "cannot be measured", memory->refusal));
  }
  DecodedImage decoded_file;
  if (photo.image.empty()) decoded_file = DecodeImage(photo.bytes);
  const cv::Mat image = photo.image.empty() ? decoded_file.image : photo.image;
  if (image.empty()) {
    return ErrorOutcome(
        MeasureError::kUnreadable,
        PhotoWarning(photo.path, "cannot be decoded as an image", decoded_file.error));
  }
  // Damage the decoder read past is said, and the photograph measured as it
  // decoded.
  std::vector<std::string> damage;
  for (const std::string& w : decoded_file.warnings) {
    damage.push_back("warning: " + ReportName(photo.path) + ": " + ReportName(w));
  }
  const NamedImage decoded{photo.name, photo.path, image, {}, {}};
  if (trace != nullptr) trace->photo = image;
  PhotoOutcome outcome = MeasureDecoded(decoded, context, trace, memory);
  outcome.warnings.insert(outcome.warnings.begin(), damage.begin(), damage.end());
  return outcome;
}

MeasurementResult crosswalk::counter(const cv::Mat& image, const cv::Mat& image_original,
                                     ScanLine line, const Tuning& tuning,
                                     MeasureTrace* trace) const {
  // The stripe scan.
  std::vector<WhiteRun> runs = ScanRuns(image, line.vec1, line.vec2);
  if (trace != nullptr) trace->runs = runs;
  if (runs.size() < 2) {
    return Finish(trace, MeasureStage::kStripeScan,
                  MeasurementResult::Error(MeasureError::kFewRuns));
  }
  const StripeParams params{tuning.dif_white_line.Get(), tuning.width_ratio.Get(),
                            tuning.standard_white_width.Get()};
  const StripeCount count = CountStripes(runs, line.vec1, line.vec2, params);
  if (trace != nullptr) trace->count = count;
  if (count.has_error) {
    return Finish(trace, MeasureStage::kStripeScan, MeasurementResult::Error(count.error));
  }
  const StripeSummary& s = count.summary;

  // The band extent.
  const BandExtent band =
      BandExtentOf(image, line.vec1, line.vec2, s.y_coordinate, tuning.standard_white.Get());
  if (trace != nullptr) trace->band = band;

  // Alignment and wear rate.
  Alignment a = AlignAndRate(image_original, s, band.white_y_min, band.white_y_max);
  const MeasurementResult result = a.result;
  if (trace != nullptr) trace->alignment = std::move(a);
  return Finish(trace, MeasureStage::kAlignment, result);
}

PipelineContext MakePipelineContext(const Tuning& tuning, const std::vector<NamedImage>& templates,
                                    int method, bool any_photo) {
  if (any_photo && templates.empty()) {
    // Nothing to match any photograph against: the run ends before the
    // first one.
    throw RunError(
        "no template to match the photographs against: the template folder holds no .JPG file");
  }
  PipelineContext context;
  context.tuning = &tuning;
  context.templates = &templates;
  context.method = method;
  if (any_photo && tuning.gamma.usable()) context.gamma_table = BuildGammaTable(tuning.gamma.Get());
  return context;
}

PhotoOutcome MeasureInBatch(const NamedImage& photo, const PipelineContext& context,
                            PhotoTrace* trace, PhotoMemory* memory) {
  const auto out_of_memory = [&] {
    PhotoOutcome outcome = ErrorOutcome(
        MeasureError::kUnreadable,
        PhotoWarning(photo.path, "cannot be measured", "not enough memory to measure it"));
    outcome.out_of_memory = true;
    return outcome;
  };
  try {
    return MeasurePhoto(photo, context, trace, memory);
  } catch (const RunError&) {
    throw;
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  } catch (const cv::Exception& e) {
    if (e.code == cv::Error::StsNoMem) return out_of_memory();
    // OpenCV's own text (a source line, an assertion) says nothing to a
    // user: say what happened instead.
    const std::string why = "OpenCV could not process its image in " +
                            (e.func.empty() ? std::string("a measuring step") : e.func);
    return ErrorOutcome(MeasureError::kUnreadable,
                        PhotoWarning(photo.path, "cannot be measured", why));
  } catch (const std::exception& e) {
    // Anything else ends the run here, in order, naming the photograph.
    std::string message = ReportName(photo.path);
    message += ": cannot be measured: ";
    message += ReportName(e.what());
    throw RunError(message);
  }
}

void crosswalk::cw_detector(const std::vector<NamedImage>& targets,
                            const std::vector<NamedImage>& templates, int method,
                            const Tuning& tuning, const RunPaths& paths) const {
  report_clear(paths.report);
  ProgressDisplay display(stderr, -1, "枚", IsTerminal(stderr));
  const platform::TextEncoding encoding = ReportTextEncoding();
  if (encoding.byte_order_mark) {
    display.Message("note: " + paths.report + " is written in " + encoding.Describe() +
                    ": the machine's code page " + std::to_string(platform::AnsiCodePage()) +
                    " cannot hold its Japanese labels");
  }

  const PipelineContext context = MakePipelineContext(tuning, templates, method, !targets.empty());

  // Photographs are measured several at once and committed strictly in
  // order: the line of photograph k is appended only after the lines of the
  // photographs before it, and a photograph that ends the run stops the
  // commits there, so the report always holds the lines of a prefix.
  struct Item {
    std::size_t index = 0;
    PhotoOutcome outcome;
    std::exception_ptr failure;
  };

  // Each photograph is read at its turn and admitted by the memory budget
  // before it is decoded; as many are measured at once as the budget holds
  // (and one always, when none else is in flight). The buffer cache's
  // blocks count against the budget and are given back first.
  const Reclaimable reclaim = ReclaimableOf(BufferCache::Installed());
  const MemoryInfo memory = QueryMemory();
  std::function<std::uint64_t()> headroom;
  if (Headroom(memory)) headroom = [] { return Headroom(QueryMemory()).value_or(0); };
  AdmissionGate gate(RunBudget(memory), reclaim, headroom, InUseProbe(memory));
  const std::uint64_t ceiling = RunCeiling(memory);
  std::vector<ImageSize> template_sizes;
  for (const NamedImage& t : templates) template_sizes.push_back({t.image.cols, t.image.rows});

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t tokens = std::clamp<std::size_t>(cores, 2, 32);
  std::atomic<bool> stop{false};
  std::size_t next = 0;
  std::exception_ptr fatal;
  using Job = std::pair<std::size_t, std::shared_ptr<PhotoJob>>;

  tbb::parallel_pipeline(
      tokens,
      tbb::make_filter<void,
                       Job>(tbb::filter_mode::serial_in_order, [&](tbb::flow_control& fc) -> Job {
        if (next >= targets.size() || stop.load()) {
          fc.stop();
          return {0, nullptr};
        }
        auto job = std::make_shared<PhotoJob>();
        NamedImage& photo = job->photo;
        photo = targets[next];
        if (photo.read_error.empty() && photo.bytes.empty() && photo.image.empty()) {
          ReadImageFile(photo.path, &photo.bytes, &photo.read_error);
        }
        job->memory = PlanPhotoMemory(photo, template_sizes, ceiling);
        // A photograph refused by its size, or whose file could not be
        // read, asks for nothing.
        if (job->memory.base_bytes + job->memory.match_bytes > 0) {
          job->memory.admission =
              Admission(&gate, job->memory.base_bytes + job->memory.match_bytes);
        }
        return {next++, std::move(job)};
      }) & tbb::make_filter<Job, Item>(tbb::filter_mode::parallel, [&](Job in) -> Item {
        Item item;
        item.index = in.first;
        if (stop.load()) return item;
        PhotoJob& job = *in.second;
        // Isolated: a thread waiting inside this photograph's
        // matches takes no other photograph's work, which could
        // wait in the gate for this one.
        tbb::this_task_arena::isolate([&] {
          try {
            item.outcome = MeasureInBatch(job.photo, context, nullptr, &job.memory);
            if (RetryAlone(item.outcome, job.memory.alone, job.memory.admission.HadCompany())) {
              // Memory ran out beside other photographs: this one is
              // measured again once they are done, alone, its
              // matches one at a time.
              job.memory.admission = Admission();
              job.memory.admission = Admission(&gate, gate.budget());
              job.memory.alone = true;
              item.outcome = MeasureInBatch(job.photo, context, nullptr, &job.memory);
            }
          } catch (...) {
            item.failure = std::current_exception();
          }
        });
        in.second.reset();  // its bytes and its admission go now
        return item;
      }) & tbb::make_filter<Item, void>(tbb::filter_mode::serial_in_order, [&](Item item) {
        if (fatal) return;
        if (item.failure) {
          fatal = item.failure;
          stop.store(true);
          return;
        }
        try {
          for (const std::string& w : item.outcome.warnings) display.Message(w);
          if (!report_append(paths.report, targets[item.index].name, item.outcome.result)) {
            display.Message("warning: " + ReportName(targets[item.index].path) +
                            ": its name holds characters that " + encoding.Describe() +
                            " cannot write; the report writes them \"?\"");
          }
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
