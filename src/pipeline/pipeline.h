// Measuring one photograph: decoding, localisation, conditioning, the scan
// axis and the stripe measurement, in that order. A pure function of its
// inputs: the photograph and a context that is fixed for the run and only
// read, so the batch can measure several photographs at once. What each
// stage computed can be handed out as a trace, for the inspection pictures.
#pragma once

#include "config/tuning.h"
#include "locate/locate.h"
#include "measure/band.h"
#include "measure/scan_axis.h"
#include "measure/stripes.h"
#include "measure/wear.h"
#include "memory/admission.h"
#include "types.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace cw {

// OpenCV's matching methods, the normalised variant after each plain one.
// The batch and the inspection match with entry 1 (kRunMethod).
struct MatchMethod {
  const char* name;
  int code;  // cv::TemplateMatchModes
};
extern const MatchMethod methods[6];
inline constexpr int kRunMethod = 1;

// Everything a photograph's measurement reads besides the photograph: fixed
// for the run and only read, so several photographs can be measured at once.
struct PipelineContext {
  const Tuning* tuning = nullptr;
  const std::vector<NamedImage>* templates = nullptr;
  int method = 0;       // cv::TemplateMatchModes
  cv::Mat gamma_table;  // built once per run when gamma can be used
  // The templates' spectra kept for the run (locate/cross_corr.h); null:
  // each photograph computes its own. Thread-safe.
  SpectrumStore* spectra = nullptr;
};

// The context of a run: the tuning values, the templates and the method,
// with the gamma table built once when there are photographs and gamma can
// be used (otherwise conditioning raises gamma's message). Throws RunError
// when there are photographs but no template.
PipelineContext MakePipelineContext(const Tuning& tuning, const std::vector<NamedImage>& templates,
                                    int method, bool any_photo);

// The stage whose outcome ended the stripe measurement.
enum class MeasureStage {
  kNone,        // not measured (yet)
  kStripeScan,  // error:1 or error:2
  kAlignment,   // error:3, or the count with the wear rate
};

// What the stripe measurement computed, each stage's own result; for the
// inspection pictures. The results of stages that did not run keep their
// defaults.
struct MeasureTrace {
  MeasureStage ended_at = MeasureStage::kNone;
  MeasurementResult result;
  std::vector<WhiteRun> runs;  // the stripe scan's runs, in scan order
  StripeCount count;           // width, ends and count (two runs or more)
  BandExtent band;
  Alignment alignment;
};

// What one photograph's measurement computed on the way; for inspection.
struct PhotoTrace {
  cv::Mat photo;  // the decoded photograph; empty when it could not be
  bool located = false;
  LocateTrace locate;
  bool has_line = false;
  ScanLine line;
  MeasureTrace measure;
  cv::Mat img_resize;  // the scaled cut-out
  cv::Mat closed;      // the closed binary image
  cv::Mat plain;       // the plain binary image
};

// A photograph's share of the run's memory budget: `admission` holds its
// bytes apart from the matches and room for one match; each further match
// run at once is granted only if the budget has room for it then, and the
// matches' share is given back when matching is done. `refusal` says why a
// photograph is not measured at all (what its header claims needs more than
// the whole budget); `alone` measures its matches one at a time.
// `kept_bytes` is what stays held from the end of its measurement until its
// line is committed (its trace and what is drawn from it; 0 when nothing is
// kept).
struct PhotoMemory {
  Admission admission;
  std::uint64_t base_bytes = 0;   // what the photograph holds outside the matches
  std::uint64_t match_bytes = 0;  // one match in flight
  std::uint64_t kept_bytes = 0;
  std::string refusal;
  bool alone = false;
};

struct PhotoOutcome {
  MeasurementResult result;
  // Lines for standard error, in order: why the photograph could not be
  // measured, or what was wrong with a file that was measured all the same
  // (a JPEG cut short).
  std::vector<std::string> warnings;
  // Memory ran out while measuring it (the result is its ERROR line).
  bool out_of_memory = false;
};

// The warning for a photograph whose measurement gives its ERROR line:
// "warning: PATH: WHAT (DETAIL); its line says ERROR", names written as the
// report writes them.
std::string PhotoWarning(const std::string& path, const std::string& what,
                         const std::string& detail);

// The outcome of a photograph whose measurement ran out of memory: its
// ERROR line, one warning saying so, marked for a retry.
PhotoOutcome OutOfMemoryOutcome(const NamedImage& photo);

// The stripe measurement: the stripe scan, the band extent, then the
// alignment and wear rate. Returns the stripe count with the wear rate, or
// error:1, error:2 or error:3. Each tuning value is asked for just before
// the stage that uses it (dif_white_line, width_ratio and
// standard_white_width once two runs were found, standard_white for the
// band), so one its use cannot take throws RunError only there.
MeasurementResult MeasureStripes(const cv::Mat& image, const cv::Mat& image_original, ScanLine line,
                                 const Tuning& tuning, MeasureTrace* trace = nullptr);

// The measurement of a decoded photograph (`decoded.image` holds its
// pixels): localisation, conditioning, the scan axis and the stripe
// measurement. With `memory`, the matches beyond the first run at once only
// as far as its admission can grow.
PhotoOutcome MeasureDecoded(const NamedImage& decoded, const PipelineContext& context,
                            PhotoTrace* trace = nullptr, PhotoMemory* memory = nullptr);

// Measures one photograph: decoding, then MeasureDecoded. Throws RunError
// when the run must end at this photograph (a template larger than it, a
// tuning value its use cannot take).
PhotoOutcome MeasurePhoto(const NamedImage& photo, const PipelineContext& context,
                          PhotoTrace* trace = nullptr, PhotoMemory* memory = nullptr);

// MeasurePhoto as the batch runs it: an OpenCV failure inside one
// photograph's measurement, or memory running out (std::bad_alloc, OpenCV's
// StsNoMem), gives that photograph the ERROR line with a warning; any other
// failure ends the run as a RunError naming the photograph.
PhotoOutcome MeasureInBatch(const NamedImage& photo, const PipelineContext& context,
                            PhotoTrace* trace = nullptr, PhotoMemory* memory = nullptr);

}  // namespace cw
