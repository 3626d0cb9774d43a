#include "config/tuning.h"
#include "config/messages.h"

#include <cmath>
#include <functional>

namespace cw {

namespace {

// Reads one value with `read` (which throws RunError with the message of a
// broken rule), keeping the message instead of throwing.
template <typename T>
Tuned<T> Resolve(const std::function<T()>& read) {
  try {
    return Tuned<T>::Of(read());
  } catch (const RunError& e) {
    return Tuned<T>::Unusable(e.what());
  }
}

Tuned<double> Real(const ConfigValue& value) {
  return Resolve<double>([&value] { return value.AsReal(); });
}

// A real that must also keep `rule`; `must` completes "must be ...".
Tuned<double> RealWhere(const ConfigValue& value, bool (*rule)(double), const Words& must) {
  return Resolve<double>([&] {
    const double v = value.AsReal();
    if (!rule(v)) value.Refuse(must);
    return v;
  });
}

}  // namespace

Tuning ResolveTuning(const RunConfig& config) {
  Tuning t;
  // A gamma of 0 leaves 1/gamma undefined; below 0 the table leaves the
  // 8-bit range (entry 0 becomes infinite); an infinite gamma would turn
  // entry 0 into 255.
  t.gamma = RealWhere(
      config.gamma, [](double v) { return std::isfinite(v) && v > 0.0; },
      config_messages::kPositive);
  t.num_morpho_iter = Resolve<std::int64_t>([&config] { return config.num_morpho_iter.AsCount(); });
  t.s_thresh = Real(config.s_thresh);
  t.dif_white_line = Real(config.dif_white_line);
  t.standard_white_width = Real(config.standard_white_width);
  // Below 1, or the averaging of the stripe width would take no run at all.
  t.width_ratio = RealWhere(
      config.width_ratio, [](double v) { return v < 1.0; }, config_messages::kBelowOne);
  t.standard_white = Real(config.standard_white);
  return t;
}

void RequireUsableTuning(const Tuning& t) {
  (void)t.gamma.Get();
  (void)t.s_thresh.Get();
  (void)t.num_morpho_iter.Get();
  (void)t.dif_white_line.Get();
  (void)t.width_ratio.Get();
  (void)t.standard_white_width.Get();
  (void)t.standard_white.Get();
}

bool ReadTuning(const std::string& path, Tuning* tuning, std::string* error) {
  RunConfig config;
  if (!ReadRunConfig(path, &config, error)) return false;
  *tuning = ResolveTuning(config);
  return true;
}

}  // namespace cw
