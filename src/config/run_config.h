// The seven tuning values of a run, read once from the JSON configuration
// file at start-up. Values are kept as the file gives them; config/tuning.h
// resolves them into the numbers the stages take.
#pragma once

#include "lang/words.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>

namespace cw {

// One tuning value as written in the file, with the key and file it came
// from so that a value its use cannot take is reported by name.
class ConfigValue {
 public:
  ConfigValue() = default;
  ConfigValue(std::string key, std::string file, nlohmann::json value);

  // The value as a real number; a JSON integer and the same value written as
  // a real give the same double. Throws RunError naming the key when the
  // value is not a number.
  double AsReal() const;

  // The value as a count: it must be a JSON integer (no fraction, no
  // exponent). Values beyond the 64-bit range saturate. Throws RunError
  // naming the key otherwise.
  std::int64_t AsCount() const;

  const std::string& key() const { return key_; }
  const std::string& file() const { return file_; }
  const nlohmann::json& json() const { return value_; }

  // Throws RunError: FILE: "KEY" must be <must>, found VALUE. Every broken
  // rule of a value is reported in this one form.
  [[noreturn]] void Refuse(const Words& must) const;

 private:
  std::string key_;
  std::string file_;
  nlohmann::json value_;
};

struct RunConfig {
  ConfigValue gamma;
  ConfigValue num_morpho_iter;
  ConfigValue s_thresh;
  ConfigValue dif_white_line;
  ConfigValue standard_white_width;
  ConfigValue width_ratio;
  ConfigValue standard_white;

  // Builds a configuration from plain numbers; for tests and tools.
  static RunConfig FromValues(double gamma, std::int64_t num_morpho_iter, double s_thresh,
                              double dif_white_line, double standard_white_width,
                              double width_ratio, double standard_white);
};

// The seven keys of the file, each with the value it fills, in the order
// the first missing one is named.
struct RunConfigKey {
  const char* key;
  ConfigValue RunConfig::*member;
};
inline constexpr std::array<RunConfigKey, 7> kRunConfigKeys = {{
    {"gamma", &RunConfig::gamma},
    {"num_morpho_iter", &RunConfig::num_morpho_iter},
    {"s_thresh", &RunConfig::s_thresh},
    {"dif_white_line", &RunConfig::dif_white_line},
    {"standard_white_width", &RunConfig::standard_white_width},
    {"width_ratio", &RunConfig::width_ratio},
    {"standard_white", &RunConfig::standard_white},
}};

// Reads and parses the configuration file. Returns false with a one-line
// message naming the file and the cause in *error when the file is missing
// or unreadable, is not JSON (a byte-order mark included), its top level is
// not an object, or one of the seven keys is missing (the first missing one
// in the order gamma, num_morpho_iter, s_thresh, dif_white_line,
// standard_white_width, width_ratio, standard_white; matched exactly).
bool ReadRunConfig(const std::string& path, RunConfig* config, std::string* error);

// Same as ReadRunConfig, from text already in memory; `path` only names the
// file in messages.
bool ParseRunConfig(const std::string& text, const std::string& path, RunConfig* config,
                    std::string* error);

}  // namespace cw
