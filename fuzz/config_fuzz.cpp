// Fuzz target: the configuration reader. Any text either reads as a
// configuration or gives a one-line message naming the file; every value of
// a configuration that reads is then used as a real number and as a count,
// each giving a value or a RunError naming its key. Nothing else may happen:
// no other exception, no crash, no sanitizer report.
#include "config/run_config.h"
#include "types.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string path = "../input/config.json";
  cw::RunConfig config;
  std::string error;
  if (!cw::ParseRunConfig(text, path, &config, &error)) {
    Check(!error.empty() && error.find('\n') == std::string::npos);
    Check(error.rfind(path, 0) == 0);
    return 0;
  }
  for (const cw::ConfigValue* value :
       {&config.gamma, &config.num_morpho_iter, &config.s_thresh, &config.dif_white_line,
        &config.standard_white_width, &config.width_ratio, &config.standard_white}) {
    const std::string quoted = "\"" + value->key() + "\"";
    try {
      const double real = value->AsReal();
      Check(!std::isnan(real));
    } catch (const cw::RunError& e) {
      const std::string what = e.what();
      Check(what.find(quoted) != std::string::npos && what.find('\n') == std::string::npos);
    }
    try {
      (void)value->AsCount();
      Check(value->json().is_number_integer());
    } catch (const cw::RunError& e) {
      const std::string what = e.what();
      Check(what.find(quoted) != std::string::npos && what.find('\n') == std::string::npos);
    }
  }
  return 0;
}
