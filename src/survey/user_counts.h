// "input/counts.csv": the stripe counts a user saw in a few photographs,
// one "name,stripes" per line (UTF-8, an optional byte-order mark, an
// optional header line, CR LF or LF). The page shows them beside the
// program's counts and the share that agree: this survey's own accuracy
// figure. A line that cannot be read is skipped with a warning.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace cw::survey {

struct UserCounts {
  std::map<std::string, int> counts;  // by the name as written in the file
  std::vector<std::string> warnings;  // one per skipped line, "warning: ..." without a line end
};

// Reads the counts from the text of `path` (named in the warnings).
UserCounts ParseUserCounts(const std::string& text, const std::string& path);

}  // namespace cw::survey
