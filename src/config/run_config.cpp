#include "config/run_config.h"
#include "config/messages.h"

#include "platform/files.h"
#include "text/utf8.h"
#include "types.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace cw {

using namespace config_messages;

namespace {

std::string ShortJson(const nlohmann::json& v) {
  std::string text = v.dump();
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

// A key of the file as JSON writes it, quotes and escapes included, so that
// a key holding a line break still gives a one-line message.
std::string QuotedKey(const std::string& key) {
  return nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

ConfigValue::ConfigValue(std::string key, std::string file, nlohmann::json value)
    : key_(std::move(key)), file_(std::move(file)), value_(std::move(value)) {}

void ConfigValue::Refuse(const Words& must) const {
  throw RunError(Say(kMustBe, {file_, key_, Say(must), ShortJson(value_)}));
}

double ConfigValue::AsReal() const {
  if (!value_.is_number()) Refuse(kANumber);
  return value_.get<double>();
}

std::int64_t ConfigValue::AsCount() const {
  if (value_.is_number_unsigned()) {
    const auto u = value_.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(u);
  }
  if (value_.is_number_integer()) return value_.get<std::int64_t>();
  Refuse(kAWholeNumber);
}

RunConfig RunConfig::FromValues(double gamma, std::int64_t num_morpho_iter, double s_thresh,
                                double dif_white_line, double standard_white_width,
                                double width_ratio, double standard_white) {
  const std::string file = "(configuration)";
  RunConfig c;
  c.gamma = ConfigValue("gamma", file, gamma);
  c.num_morpho_iter = ConfigValue("num_morpho_iter", file, num_morpho_iter);
  c.s_thresh = ConfigValue("s_thresh", file, s_thresh);
  c.dif_white_line = ConfigValue("dif_white_line", file, dif_white_line);
  c.standard_white_width = ConfigValue("standard_white_width", file, standard_white_width);
  c.width_ratio = ConfigValue("width_ratio", file, width_ratio);
  c.standard_white = ConfigValue("standard_white", file, standard_white);
  return c;
}

namespace {

bool StartsWithByteOrderMark(const std::string& text) {
  return text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
         static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF;
}

// What a file that is not UTF-8 text was saved as, told by its bytes, for
// the message that it must be saved as UTF-8: "UTF-16" (Notepad's
// "Unicode", with or without its byte-order mark), "Shift_JIS" (Notepad's
// "ANSI" on a Japanese Windows, when the file holds Japanese text), or ""
// when it is UTF-8 (or ASCII) or nothing recognisable. The seven keys and
// their numbers are ASCII, so a UTF-16 file has a zero byte beside nearly
// every character.
std::string ForeignEncoding(const std::string& text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.size() >= 2 &&
      ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    return "UTF-16 with a byte-order mark";
  }
  if (text.size() >= 2 && (byte(0) == 0) != (byte(1) == 0) &&
      text.find('\0') != std::string::npos) {
    return "UTF-16";
  }
  bool utf8 = true;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = text::Utf8CharLength(text, i);
    if (n == 0) {
      utf8 = false;
      break;
    }
    i += n;
  }
  if (utf8) return "";
  // Shift_JIS: ASCII, half-width katakana (A1-DF), and two-byte characters
  // whose lead byte is 81-9F or E0-FC and trail byte 40-7E or 80-FC.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = byte(i);
    if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (!lead || i + 1 >= text.size()) return "";
    const unsigned char t = byte(++i);
    if (t < 0x40 || t == 0x7F || t > 0xFC) return "";
  }
  return "Shift_JIS";
}

// How deep arrays and objects may nest in the file. The seven values are
// plain numbers; a limit keeps a value nested thousands of levels deep (a
// few kilobytes of brackets) from being built at all, so that no later step
// (a message describing it, say) can run out of stack on it.
constexpr int kMaxDepth = 32;

// Parses the JSON text. The parse callback follows the keys of the
// top-level object: it names the key whose value cannot be read as a
// number, refuses a key given twice (which of the two values would hold
// is not something to guess), and drops anything nested deeper than
// kMaxDepth.
bool ParseJson(const std::string& text, const std::string& path, nlohmann::json* doc,
               std::string* error) {
  std::string current_key;
  std::string duplicate_key;
  std::string deep_key;
  bool too_deep = false;
  std::set<std::string> seen_keys;
  const auto follow_keys = [&](int depth, nlohmann::json::parse_event_t event,
                               nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && depth == 1) {
      current_key = parsed.get<std::string>();
      if (!seen_keys.insert(current_key).second && duplicate_key.empty()) {
        duplicate_key = current_key;
      }
    }
    if ((event == nlohmann::json::parse_event_t::array_start ||
         event == nlohmann::json::parse_event_t::object_start) &&
        depth > kMaxDepth) {
      if (!too_deep) deep_key = current_key;
      too_deep = true;
      return false;  // not kept: nothing this deep is ever built
    }
    return true;
  };
  try {
    *doc = nlohmann::json::parse(text, follow_keys);
  } catch (const nlohmann::json::parse_error& e) {
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
    const auto pos = what.find("] ");
    if (pos != std::string::npos) what = what.substr(pos + 2);
    *error = Say(kNotJson, {path, what});
    return false;
  } catch (const nlohmann::json::out_of_range&) {
    *error = Say(kTooLargeNumber, {path, QuotedKey(current_key)});
    return false;
  } catch (const nlohmann::json::exception& e) {
    *error = Say(kNotJson, {path, e.what()});
    return false;
  }
  if (too_deep) {
    *error = Say(kTooDeep, {path, QuotedKey(deep_key), std::to_string(kMaxDepth)});
    return false;
  }
  if (!duplicate_key.empty()) {
    *error = Say(kDuplicateKey, {path, QuotedKey(duplicate_key)});
    return false;
  }
  return true;
}

// The seven values of the top-level object, the first missing key named.
bool TakeValues(const nlohmann::json& doc, const std::string& path, RunConfig* config,
                std::string* error) {
  RunConfig result;
  for (const RunConfigKey& f : kRunConfigKeys) {
    const auto it = doc.find(f.key);
    if (it == doc.end()) {
      *error = Say(kMissingKey, {path, f.key});
      return false;
    }
    result.*(f.member) = ConfigValue(f.key, path, *it);
  }
  *config = std::move(result);
  return true;
}

}  // namespace

bool ParseRunConfig(const std::string& text, const std::string& path, RunConfig* config,
                    std::string* error) {
  if (StartsWithByteOrderMark(text)) {
    *error = Say(kByteOrderMark, {path});
    return false;
  }
  const std::string encoding = ForeignEncoding(text);
  if (!encoding.empty()) {
    *error = Say(kForeignEncoding, {path, encoding});
    return false;
  }
  nlohmann::json doc;
  if (!ParseJson(text, path, &doc, error)) return false;
  if (!doc.is_object()) {
    *error = Say(kNotObject, {path, doc.type_name()});
    return false;
  }
  return TakeValues(doc, path, config, error);
}

bool ReadRunConfig(const std::string& path, RunConfig* config, std::string* error) {
  // Seven numbers take a few hundred bytes; a file beyond this limit is not
  // a configuration, and is not read.
  constexpr std::uint64_t kMaxConfigBytes = std::uint64_t{1} << 20;
  std::vector<std::uint8_t> bytes;
  platform::FileProblem problem;
  if (!platform::ReadRegularFile(path, kMaxConfigBytes, &bytes, &problem)) {
    switch (problem.kind) {
      case platform::FileProblemKind::kTooLarge:
        *error = Say(kTooLargeFile, {path});
        break;
      case platform::FileProblemKind::kNotRegular:
        *error = Say(kCannotOpen, {path, Say(kNotRegular)});
        break;
      case platform::FileProblemKind::kReadError:
        *error = Say(kCannotRead, {path, FileProblemCause(problem)});
        break;
      default:
        *error = Say(kCannotOpen, {path, FileProblemCause(problem)});
        break;
    }
    return false;
  }
  return ParseRunConfig(std::string(bytes.begin(), bytes.end()), path, config, error);
}

}  // namespace cw
