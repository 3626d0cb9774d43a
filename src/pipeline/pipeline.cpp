#include "pipeline/pipeline.h"
#include "pipeline/messages.h"

#include "condition/condition.h"
#include "decode/decode.h"
#include "report/report.h"

#include <opencv2/imgproc.hpp>

#include <exception>
#include <new>
#include <utility>

namespace cw {

using namespace pipeline_messages;

const MatchMethod methods[6] = {
    {"TM_CCOEFF", cv::TM_CCOEFF}, {"TM_CCOEFF_NORMED", cv::TM_CCOEFF_NORMED},
    {"TM_CCORR", cv::TM_CCORR},   {"TM_CCORR_NORMED", cv::TM_CCORR_NORMED},
    {"TM_SQDIFF", cv::TM_SQDIFF}, {"TM_SQDIFF_NORMED", cv::TM_SQDIFF_NORMED},
};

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

std::string PhotoWarning(const std::string& path, const std::string& what,
                         const std::string& detail) {
  // A warning names the file as the report names the photograph: control
  // characters in a name must not break the console's lines either.
  return Say(kPhotoWarning, {ReportName(path), what, ReportName(detail)});
}

PhotoOutcome OutOfMemoryOutcome(const NamedImage& photo) {
  PhotoOutcome outcome = ErrorOutcome(
      MeasureError::kUnreadable, PhotoWarning(photo.path, Say(kCannotBeMeasured), Say(kNoMemory)));
  outcome.out_of_memory = true;
  return outcome;
}

PipelineContext MakePipelineContext(const Tuning& tuning, const std::vector<NamedImage>& templates,
                                    int method, bool any_photo) {
  if (any_photo && templates.empty()) {
    // Nothing to match any photograph against: the run ends before the
    // first one.
    throw RunError(Say(kNoTemplate));
  }
  PipelineContext context;
  context.tuning = &tuning;
  context.templates = &templates;
  context.method = method;
  if (any_photo && tuning.gamma.usable()) context.gamma_table = BuildGammaTable(tuning.gamma.Get());
  return context;
}

MeasurementResult MeasureStripes(const cv::Mat& image, const cv::Mat& image_original, ScanLine line,
                                 const Tuning& tuning, MeasureTrace* trace) {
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

PhotoOutcome MeasureDecoded(const NamedImage& decoded, const PipelineContext& context,
                            PhotoTrace* trace, PhotoMemory* memory) {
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
                trace != nullptr ? &trace->locate : nullptr, parallel_matches, context.spectra);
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
  if (!PCA(binary.closed, &line)) return ErrorOutcome(MeasureError::kNoWhite);
  if (trace != nullptr) {
    trace->has_line = true;
    trace->line = line;
  }

  // Stripe measurement.
  PhotoOutcome outcome;
  outcome.result = MeasureStripes(binary.closed, binary.plain, line, tuning,
                                  trace != nullptr ? &trace->measure : nullptr);
  return outcome;
}

PhotoOutcome MeasurePhoto(const NamedImage& photo, const PipelineContext& context,
                          PhotoTrace* trace, PhotoMemory* memory) {
  // Decoding.
  if (!photo.read_error.empty()) {
    return ErrorOutcome(MeasureError::kUnreadable,
                        PhotoWarning(photo.path, Say(kCannotBeRead), photo.read_error));
  }
  if (memory != nullptr && !memory->refusal.empty()) {
    return ErrorOutcome(MeasureError::kUnreadable,
                        PhotoWarning(photo.path, Say(kCannotBeMeasured), memory->refusal));
  }
  DecodedImage decoded_file;
  if (photo.image.empty()) decoded_file = DecodeImage(photo.bytes);
  const cv::Mat image = photo.image.empty() ? decoded_file.image : photo.image;
  if (image.empty()) {
    return ErrorOutcome(MeasureError::kUnreadable,
                        PhotoWarning(photo.path, Say(kCannotBeDecoded), decoded_file.error));
  }
  // Damage the decoder read past is said, and the photograph measured as it
  // decoded.
  std::vector<std::string> damage;
  for (const std::string& w : decoded_file.warnings) {
    damage.push_back(Say(kWarning, {ReportName(photo.path), ReportName(w)}));
  }
  const NamedImage decoded{photo.name, photo.path, image, {}, {}};
  if (trace != nullptr) trace->photo = image;
  PhotoOutcome outcome = MeasureDecoded(decoded, context, trace, memory);
  outcome.warnings.insert(outcome.warnings.begin(), damage.begin(), damage.end());
  return outcome;
}

PhotoOutcome MeasureInBatch(const NamedImage& photo, const PipelineContext& context,
                            PhotoTrace* trace, PhotoMemory* memory) {
  try {
    return MeasurePhoto(photo, context, trace, memory);
  } catch (const RunError&) {
    throw;
  } catch (const std::bad_alloc&) {
    return OutOfMemoryOutcome(photo);
  } catch (const cv::Exception& e) {
    if (e.code == cv::Error::StsNoMem) return OutOfMemoryOutcome(photo);
    // OpenCV's own text (a source line, an assertion) says nothing to a
    // user: say what happened instead.
    const std::string why = Say(kOpenCvFailed, {e.func.empty() ? Say(kAMeasuringStep) : e.func});
    return ErrorOutcome(MeasureError::kUnreadable,
                        PhotoWarning(photo.path, Say(kCannotBeMeasured), why));
  } catch (const std::exception& e) {
    // Anything else ends the run here, in order, naming the photograph.
    throw RunError(Say(kEndsTheRun, {ReportName(photo.path), ReportName(e.what())}));
  }
}

}  // namespace cw
