// "input/counts.csv": the stripe counts a user saw in a few photographs,
// one "name,stripes" per line (UTF-8, an optional byte-order mark, an
// optional header line, CR LF or LF). The page shows them beside the
// program's counts and the share that agree: this survey's own accuracy
// figure. A line that cannot be read is skipped with a warning (the first
// few lines each, then one line with how many more); names given more than
// once (the first count is kept) and names of no photograph get one
// warning each, grouped.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace cw::survey {

// The most skipped lines named one by one.
inline constexpr std::size_t kMostLineWarnings = 5;

struct UserCounts {
  std::map<std::string, int> counts;  // by the name as written in the file
  std::vector<std::string> warnings;  // "warning: ..." without a line end
};

// Reads the counts from the text of `path` (named in the warnings).
UserCounts ParseUserCounts(const std::string& text, const std::string& path);

// Adds the one warning for the names of `path` that name no photograph
// (`unknown`); none when there are none.
void AddUnknownNamesWarning(UserCounts* counts, const std::vector<std::string>& unknown,
                            const std::string& path);

}  // namespace cw::survey
