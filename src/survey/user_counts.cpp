#include "survey/user_counts.h"
#include "survey/messages.h"

#include "report/report.h"
#include "text/escape.h"
#include "text/utf8.h"

#include <charconv>

namespace cw::survey {

using namespace survey_messages;

namespace {

// The fields of one CSV line; a field may be quoted ("a,b" and "" inside).
// False for an unclosed quote.
bool SplitLine(const std::string& line, std::vector<std::string>* fields) {
  fields->assign(1, std::string());
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields->back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields->back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields->emplace_back();
    } else {
      fields->back() += c;
    }
  }
  return !quoted;
}

std::string Strip(const std::string& text) {
  const std::size_t a = text.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  const std::size_t b = text.find_last_not_of(" \t");
  return text.substr(a, b - a + 1);
}

// Names in a warning: quoted as the report writes names, at most ten, then
// how many more.
std::string NameList(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < 10; ++i) {
    out += (i == 0 ? "\"" : ", \"") + ReportName(names[i]) + "\"";
  }
  if (names.size() > 10) out += " and " + std::to_string(names.size() - 10) + " more";
  return out;
}

}  // namespace

void AddUnknownNamesWarning(UserCounts* counts, const std::vector<std::string>& unknown,
                            const std::string& path) {
  if (unknown.empty()) return;
  counts->warnings.push_back("warning: " + path + ": " + std::to_string(unknown.size()) +
                             (unknown.size() == 1 ? " name matches" : " names match") +
                             " no photograph (left out): " + NameList(unknown));
}

UserCounts ParseUserCounts(const std::string& raw, const std::string& path) {
  UserCounts out;
  std::string text = raw;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::size_t start = 0;
  int number = 0;
  std::size_t skipped = 0;
  std::map<std::string, int> repeats;  // further lines of a name
  std::vector<std::string> repeated;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Strip(line).empty()) continue;
    auto skip = [&](const std::string& why) {
      if (++skipped > kMostLineWarnings) return;
      out.warnings.push_back(Say(kCountsLineSkipped, {path, std::to_string(number), why}));
    };
    if (text::ValidUtf8(line) != line) {
      skip(Say(kCountsNotUtf8));
      continue;
    }
    std::vector<std::string> fields;
    if (!SplitLine(line, &fields) || fields.size() != 2) {
      skip(Say(kCountsNotTwoFields));
      continue;
    }
    const std::string name = Strip(fields[0]);
    const std::string stripes = Strip(fields[1]);
    int count = -1;
    const auto [ptr, ec] = std::from_chars(stripes.data(), stripes.data() + stripes.size(), count);
    const bool whole = ec == std::errc() && ptr == stripes.data() + stripes.size() && count >= 0;
    if (!whole) {
      // A first line that is not a count is the header.
      if (number == 1) continue;
      skip(Say(kCountsNotWhole, {ReportName(stripes)}));
      continue;
    }
    if (name.empty()) {
      skip(Say(kCountsNoName));
      continue;
    }
    if (!out.counts.emplace(name, count).second) {
      if (repeats[name]++ == 0) repeated.push_back(name);
      continue;
    }
  }
  if (skipped > kMostLineWarnings) {
    out.warnings.push_back("warning: " + path + ": " + std::to_string(skipped - kMostLineWarnings) +
                           " more lines skipped");
  }
  if (!repeated.empty()) {
    out.warnings.push_back(
        "warning: " + path + ": " + std::to_string(repeated.size()) +
        (repeated.size() == 1 ? " name is" : " names are") +
        " given more than once (the first count is kept): " + NameList(repeated));
  }
  return out;
}

}  // namespace cw::survey
