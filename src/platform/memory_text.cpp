// The parsing of the Linux memory files: pure text functions, built on every
// platform so that their tests run everywhere.
#include "platform/memory.h"

#include <charconv>
#include <vector>

namespace cw {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

std::optional<std::uint64_t> ParseCount(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines = Split(text, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// mountinfo writes a space, tab, line break and backslash in a path as
// \040, \011, \012 and \134.
std::string Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && s.size() - i >= 4 && s[i + 1] >= '0' && s[i + 1] <= '3' &&
        s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      out.push_back(
          static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

std::optional<std::uint64_t> ParseCgroupLimit(std::string_view text) {
  const std::string_view value = Trim(text);
  if (value == "max") return std::nullopt;
  const std::optional<std::uint64_t> count = ParseCount(value);
  if (!count || *count >= (std::uint64_t{1} << 62)) return std::nullopt;
  return count;
}

std::optional<std::uint64_t> ParseMeminfoField(std::string_view meminfo, std::string_view field) {
  for (std::string_view line : Lines(meminfo)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.substr(0, colon) != field) continue;
    std::string_view rest = Trim(line.substr(colon + 1));
    std::uint64_t unit = 1;
    if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "kB") {
      unit = 1024;
      rest = Trim(rest.substr(0, rest.size() - 2));
    }
    const std::optional<std::uint64_t> count = ParseCount(rest);
    if (!count) return std::nullopt;
    return *count * unit;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> ParseMemoryStatField(std::string_view stat, std::string_view field) {
  for (std::string_view line : Lines(stat)) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || line.substr(0, space) != field) continue;
    return ParseCount(Trim(line.substr(space + 1)));
  }
  return std::nullopt;
}

std::optional<std::uint64_t> ParseStatmResident(std::string_view statm, std::uint64_t page_size) {
  const std::vector<std::string_view> fields = Split(Trim(statm), ' ');
  if (fields.size() < 2) return std::nullopt;
  const std::optional<std::uint64_t> pages = ParseCount(fields[1]);
  if (!pages) return std::nullopt;
  return *pages * page_size;
}

std::optional<CgroupOfProcess> ParseProcSelfCgroup(std::string_view text) {
  std::optional<CgroupOfProcess> v2;
  for (std::string_view line : Lines(text)) {
    // hierarchy-ID:controller-list:path; the path may itself hold colons.
    const std::size_t first = line.find(':');
    if (first == std::string_view::npos) continue;
    const std::size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    if (path.empty() || path.front() != '/') continue;
    if (id == "0" && controllers.empty()) {
      v2 = CgroupOfProcess{path, true};
      continue;
    }
    for (std::string_view c : Split(controllers, ',')) {
      if (c == "memory") return CgroupOfProcess{path, false};
    }
  }
  return v2;
}

std::optional<CgroupMount> ParseCgroupMount(std::string_view mountinfo, bool v2) {
  for (std::string_view line : Lines(mountinfo)) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    const std::size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) continue;
    const std::vector<std::string_view> head = Split(line.substr(0, dash), ' ');
    const std::vector<std::string_view> tail = Split(line.substr(dash + 3), ' ');
    if (head.size() < 5 || tail.size() < 3) continue;
    const std::string_view type = tail[0];
    if (v2) {
      if (type != "cgroup2") continue;
    } else {
      if (type != "cgroup") continue;
      bool memory = false;
      for (std::string_view option : Split(tail[2], ',')) memory = memory || option == "memory";
      if (!memory) continue;
    }
    return CgroupMount{Unescape(head[4]), Unescape(head[3])};
  }
  return std::nullopt;
}

std::optional<std::string> CgroupFolder(const CgroupMount& mount, const std::string& group_path) {
  std::string relative;
  if (mount.root == "/") {
    relative = group_path;
  } else if (group_path == mount.root) {
    relative = "/";
  } else if (group_path.size() > mount.root.size() &&
             group_path.compare(0, mount.root.size(), mount.root) == 0 &&
             group_path[mount.root.size()] == '/') {
    relative = group_path.substr(mount.root.size());
  } else {
    return std::nullopt;
  }
  if (relative == "/") return mount.mount_point;
  return mount.mount_point + relative;
}

}  // namespace cw
