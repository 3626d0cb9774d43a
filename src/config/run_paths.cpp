#include "config/run_paths.h"

namespace cw {

std::string NameOf(const std::string& file_name) {
  std::string base = file_name;
  const auto slash = base.find_last_of('/');
  if (slash != std::string::npos) base = base.substr(slash + 1);
  const auto dot = base.find_last_of('.');
  if (dot != std::string::npos) base = base.substr(0, dot);
  return base;
}

}  // namespace cw
