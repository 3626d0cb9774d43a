// Fuzz target: the whole measurement of one photograph (MeasurePhoto) on a
// small random photograph and template, with random tuning values. The
// result is either an error code, or a stripe count of at least 2 with a
// wear rate from 0 to 100; a RunError (a tuning value its use cannot take)
// is an allowed end. Nothing else may happen: no other exception, no crash,
// no sanitizer report.
#include "app/crosswalk.h"
#include "config/tuning.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// A tuning value: mostly a number near the useful range, sometimes an
// extreme one, sometimes written as a real, sometimes not a number at all.
nlohmann::json RandomValue(FuzzedDataProvider& in, bool count) {
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
      return in.ConsumeIntegral<std::int64_t>();
    case 1:
      return in.PickValueInArray<double>({0.0, -0.0, 1e-300, -1.0, 1e308, -1e308, 255.0, 1.0,
                                          std::numeric_limits<double>::denorm_min()});
    case 2:
      return "1";
    case 3:
      return count ? nlohmann::json(2.0) : nlohmann::json(in.ConsumeIntegralInRange<int>(-3, 300));
    default:
      if (count) return in.ConsumeIntegralInRange<std::int64_t>(-2, 4);
      return in.ConsumeFloatingPointInRange<double>(-2.0, 4.0) * (in.ConsumeBool() ? 1.0 : 100.0);
  }
}

cv::Mat RandomImage(FuzzedDataProvider& in, int cols, int rows) {
  cv::Mat image(rows, cols, CV_8UC3);
  // Either free bytes or a few flat levels, which make stripes and runs.
  const bool levels = in.ConsumeBool();
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      for (int c = 0; c < 3; ++c) {
        std::uint8_t v = in.ConsumeIntegral<std::uint8_t>();
        if (levels) v = (v & 1) ? 255 : 0;
        image.at<cv::Vec3b>(y, x)[c] = v;
      }
    }
  }
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    cv::setNumThreads(1);
    return true;
  }();
  (void)quiet;
  FuzzedDataProvider in(data, size);

  const std::string file = "(fuzz)";
  cw::RunConfig config;
  config.gamma = cw::ConfigValue("gamma", file, RandomValue(in, false));
  config.num_morpho_iter = cw::ConfigValue("num_morpho_iter", file, RandomValue(in, true));
  config.s_thresh = cw::ConfigValue("s_thresh", file, RandomValue(in, false));
  config.dif_white_line = cw::ConfigValue("dif_white_line", file, RandomValue(in, false));
  config.standard_white_width =
      cw::ConfigValue("standard_white_width", file, RandomValue(in, false));
  config.width_ratio = cw::ConfigValue("width_ratio", file, RandomValue(in, false));
  config.standard_white = cw::ConfigValue("standard_white", file, RandomValue(in, false));

  const int cols = in.ConsumeIntegralInRange<int>(1, 48);
  const int rows = in.ConsumeIntegralInRange<int>(1, 48);
  const int tcols = in.ConsumeIntegralInRange<int>(1, std::max(1, cols / 2));
  const int trows = in.ConsumeIntegralInRange<int>(1, std::max(1, rows / 2));
  std::vector<cw::NamedImage> templates(1);
  templates[0].name = "t";
  templates[0].path = "../input/template/t.JPG";
  templates[0].image = RandomImage(in, tcols, trows);
  cw::NamedImage photo;
  photo.name = "p";
  photo.path = "../input/crosswalk/p.JPG";
  photo.image = RandomImage(in, cols, rows);

  // As the driver sets it up for a run.
  const cw::Tuning tuning = cw::ResolveTuning(config);
  const cw::PipelineContext context =
      cw::MakePipelineContext(tuning, templates, cw::methods[cw::kRunMethod].code, true);

  try {
    const cw::PhotoOutcome outcome = cw::MeasurePhoto(photo, context);
    const cw::MeasurementResult& r = outcome.result;
    if (!r.has_error) {
      Check(r.cw_num >= 2);
      if (!r.clamped_zero) Check(r.wear_rate >= 0.0 && r.wear_rate <= 100.0);
    }
  } catch (const cw::RunError& e) {
    Check(std::string(e.what()).find('\n') == std::string::npos);
  }
  return 0;
}
