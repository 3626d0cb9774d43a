#include "report/report.h"
#include "lang/words.h"

#include "numeric/numeric.h"
#include "platform/report_file.h"
#include "text/utf8.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string_view>

namespace cw {

namespace {
// The report's messages (not its lines, which are the same in every
// language), English and Japanese side by side.
constexpr Words kHeldByAnother{
    "{1}: another crosswalk run is measuring into this report; wait until it has finished, then "
    "start again",
    "{1}: 別の crosswalk "
    "の実行がこの報告に書き込んでいます。それが終わってから、もう一度起動してください"};
constexpr Words kCannotEmpty{"{1}: cannot create or empty the report: {2}",
                             "{1}: 報告を作ることも空にすることもできません: {2}"};
constexpr Words kCannotWrite{"{1}: cannot write to the report: {2}",
                             "{1}: 報告に書き込めません: {2}"};
}  // namespace

namespace {

constexpr const char* kCountLabel = " => 横断歩道本数:";
constexpr const char* kUnit = "本";
constexpr const char* kRateLabel = "　摩耗率:";

std::string PadLeft(const std::string& text, std::size_t width) {
  if (text.size() >= width) return text;
  return std::string(width - text.size(), ' ') + text;
}

}  // namespace

std::string FormatCountField(int cw_num) { return PadLeft(std::to_string(cw_num), 3); }

std::string FormatRateField(const MeasurementResult& result) {
  if (result.clamped_zero) return "     0";
  const double rounded = RoundHalfEven(result.wear_rate * 100.0) / 100.0;
  return PadLeft(ShortestText(rounded), 6);
}

std::string ReportName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  std::string_view rest = name;
  while (!rest.empty()) {
    // A bad character (however many bytes) and an unprintable one are one "?".
    const text::Utf8Char c = text::DecodeUtf8(rest);
    if (!c.valid || text::IsUnprintable(c.code)) {
      out += '?';
    } else {
      out.append(rest.substr(0, c.length));
    }
    rest.remove_prefix(c.length);
  }
  return out;
}

std::string FormatReportLine(const std::string& name, const MeasurementResult& result) {
  std::string line = ReportName(name);
  line += kCountLabel;
  if (result.has_error) {
    line += "ERROR";
    line += kUnit;
    line += kRateLabel;
    line += "ERROR ";
  } else {
    line += FormatCountField(result.cw_num);
    line += kUnit;
    line += kRateLabel;
    line += FormatRateField(result);
    line += "%";
  }
  line += "\n";
  return line;
}

namespace {

// The digits of a whole number, at least one.
bool IsDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// A rate as the report writes it: digits, then a point and one or two
// digits, or the whole number 0.
bool IsRateText(const std::string& s) {
  if (s == "0") return true;
  const auto point = s.find('.');
  if (point == std::string::npos) return false;
  const std::string whole = s.substr(0, point);
  const std::string fraction = s.substr(point + 1);
  return IsDigits(whole) && IsDigits(fraction) && fraction.size() <= 2;
}

}  // namespace

std::optional<ReportLine> ParseReportLine(const std::string& raw) {
  std::string line = raw;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::string label = kCountLabel;
  const auto at = line.rfind(label);
  if (at == std::string::npos) return std::nullopt;
  ReportLine r;
  r.name = line.substr(0, at);
  const std::string rest = line.substr(at + label.size());
  if (rest == std::string("ERROR") + kUnit + kRateLabel + "ERROR ") {
    r.error = true;
    return r;
  }
  const auto unit = rest.find(kUnit);
  if (unit == std::string::npos) return std::nullopt;
  const std::string count_field = rest.substr(0, unit);
  const std::string after = rest.substr(unit);
  const std::string head = std::string(kUnit) + kRateLabel;
  if (after.compare(0, head.size(), head) != 0 || after.back() != '%') return std::nullopt;
  const std::string rate_field = after.substr(head.size(), after.size() - head.size() - 1);

  const auto count_start = count_field.find_first_not_of(' ');
  if (count_start == std::string::npos || !IsDigits(count_field.substr(count_start))) {
    return std::nullopt;
  }
  const auto rate_start = rate_field.find_first_not_of(' ');
  if (rate_start == std::string::npos) return std::nullopt;
  r.rate = rate_field.substr(rate_start);
  if (!IsRateText(r.rate) || PadLeft(r.rate, 6) != rate_field) return std::nullopt;
  const std::string digits = count_field.substr(count_start);
  if (digits.size() > 9) return std::nullopt;
  r.count = std::stoi(digits);
  if (FormatCountField(r.count) != count_field) return std::nullopt;
  r.wear = std::stod(r.rate);
  return r;
}

TextEncoding ReportTextEncoding() {
  return ReportEncoding(std::string(kCountLabel) + kUnit + kRateLabel + "ERROR%");
}

namespace {

// Takes the lock on the report once per process: a second report_clear of
// the same report in one process (the tests) finds it taken already.
platform::LockOutcome LockOnce(const std::string& path, std::string* error) {
  static std::mutex mutex;
  static std::set<std::string> locked;
  const std::lock_guard<std::mutex> hold(mutex);
  if (locked.count(path) != 0) return platform::LockOutcome::kTaken;
  const platform::LockOutcome outcome = platform::LockForProcess(path, error);
  if (outcome == platform::LockOutcome::kTaken) locked.insert(path);
  return outcome;
}

RunError HeldByAnother(const std::string& path) { return RunError(Say(kHeldByAnother, {path})); }

}  // namespace

void report_lock(const std::string& path) {
  std::string error;
  if (LockOnce(path, &error) == platform::LockOutcome::kHeldByAnother) throw HeldByAnother(path);
}

void report_clear(const std::string& path) {
  std::string error;
  switch (LockOnce(path, &error)) {
    case platform::LockOutcome::kTaken:
      break;
    case platform::LockOutcome::kHeldByAnother:
      throw HeldByAnother(path);
    case platform::LockOutcome::kFailed:
      throw RunError(Say(kCannotEmpty, {path, error}));
  }
  if (!platform::EmptyFile(path, &error)) {
    throw RunError(Say(kCannotEmpty, {path, error}));
  }
}

bool report_append(const std::string& path, const std::string& name,
                   const MeasurementResult& result) {
  const TextEncoding encoding = ReportTextEncoding();
  std::string bytes;
  const bool whole = EncodeLine(encoding, FormatReportLine(name, result), &bytes);
  const std::string first = encoding.byte_order_mark ? "\xEF\xBB\xBF" : "";
  std::string error;
  if (!platform::AppendWhole(path, bytes, first, &error)) {
    throw RunError(Say(kCannotWrite, {path, error}));
  }
  return whole;
}

}  // namespace cw
