// The seven tuning values resolved once from the configuration: each field
// holds its value or the message of why it cannot be used. The stages take
// plain numbers; the driver asks a field for its value just before the
// stage that uses it, and the batch checks all seven (RequireUsableTuning)
// before it empties the report, so a value its use cannot take ends the
// run with the previous report kept.
#pragma once

#include "config/run_config.h"
#include "types.h"

#include <cstdint>
#include <string>
#include <utility>

namespace cw {

// A value, or the one-line message of why it cannot be used.
template <typename T>
class Tuned {
 public:
  static Tuned Of(T value) {
    Tuned t;
    t.value_ = value;
    return t;
  }
  static Tuned Unusable(std::string message) {
    Tuned t;
    t.message_ = std::move(message);
    return t;
  }

  bool usable() const { return message_.empty(); }
  const std::string& message() const { return message_; }

  // The value; throws RunError with the message when it cannot be used.
  T Get() const {
    if (!usable()) throw RunError(message_);
    return value_;
  }

 private:
  T value_{};
  std::string message_;
};

// The rules, in one place (FILE is the configuration file, V the value as
// the file writes it):
//   gamma                a number, finite and greater than 0
//   num_morpho_iter      a whole number written without a fraction or
//                        exponent (beyond 64 bits it saturates)
//   width_ratio          a number below 1
//   the other four       a number
// A broken rule gives FILE: "KEY" must be ..., found V.
struct Tuning {
  Tuned<double> gamma;
  Tuned<std::int64_t> num_morpho_iter;
  Tuned<double> s_thresh;
  Tuned<double> dif_white_line;
  Tuned<double> standard_white_width;
  Tuned<double> width_ratio;
  Tuned<double> standard_white;
};

Tuning ResolveTuning(const RunConfig& config);

// Throws RunError with the message of the first value its use cannot take,
// in the order a photograph's measurement asks for them (gamma, s_thresh,
// num_morpho_iter, dif_white_line, width_ratio, standard_white_width,
// standard_white), so the message is the one that photograph would end the
// run with. The batch calls it before it empties the report: a run that
// could not measure anything keeps the previous report.
void RequireUsableTuning(const Tuning& tuning);

// ReadRunConfig, then ResolveTuning: what both programs do at start-up.
// Returns false with ReadRunConfig's message in *error when the file cannot
// be used at all.
bool ReadTuning(const std::string& path, Tuning* tuning, std::string* error);

}  // namespace cw
