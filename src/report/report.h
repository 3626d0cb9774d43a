// The results report: one line per photograph, its name with the stripe
// count and the wear rate, or ERROR. UTF-8 with LF line ends. Each line is
// built whole, then appended with the file opened and closed around it, so
// the file always holds complete lines of the photographs finished so far.
#pragma once

#include "platform/report_file.h"
#include "report/report_encoding.h"
#include "types.h"

#include <optional>
#include <string>

namespace cw {

// The count field: the count right-aligned in 3 characters, never cut.
std::string FormatCountField(int cw_num);

// The rate field: the clamped whole-number 0 as five spaces and "0"; any
// other rate rounded to hundredths (the product by 100 rounded, ties to
// even, then divided by 100), written as its shortest text and right-aligned
// in 6 characters.
std::string FormatRateField(const MeasurementResult& result);

// A name as it is written in the report, and in every message that names a
// file: unchanged, except that what would break the line or the encoding
// becomes "?": each control character (C0, DEL, C1), each character that
// reorders text on screen (U+202A to U+202E, U+2066 to U+2069), and each
// byte sequence that is not UTF-8 (one "?" for the longest start of a
// well-formed sequence, or for a byte that can start none). The result is
// always valid UTF-8.
std::string ReportName(const std::string& name);

// The whole line for one photograph, line break included.
std::string FormatReportLine(const std::string& name, const MeasurementResult& result);

// One line of the report, read back: the name and either ERROR or the count
// with the rate field's text (without its padding) and its value.
struct ReportLine {
  std::string name;
  bool error = false;
  int count = 0;
  std::string rate;  // "29.52", "0", ...
  double wear = 0.0;
};

// Reads one line laid out exactly as FormatReportLine writes it (without
// its line break; a carriage return at the end is dropped): the count
// right-aligned in 3 characters, the rate field of 6. nullopt otherwise.
std::optional<ReportLine> ParseReportLine(const std::string& line);

// The report's text encoding on this platform: UTF-8 with LF on Linux; on
// Windows the ANSI code page with CR LF, or UTF-8 with a byte-order mark
// and CR LF where the code page cannot hold the labels.
TextEncoding ReportTextEncoding();

// Takes the run's lock on the report at start-up, before anything is read
// or shown, so that a second run in the same survey ends at once: throws
// RunError when another run holds it. Any other failure (no ../output/)
// is left to report_clear to report, when measuring begins. The lock holds
// until the process ends, however it ends; the report is created empty
// when it does not exist yet.
void report_lock(const std::string& path);

// Takes the run's lock on the report (when report_lock could not) (held until the process ends, so
// a second run in the same survey ends here, touching nothing), then creates the report or cuts it
// to zero length. Throws RunError naming the file and the cause when either fails; the report is
// neither opened nor created when it is not a regular file (a FIFO, a device).
void report_clear(const std::string& path);

// Appends the photograph's line in the report's encoding. Throws RunError
// naming the file and the cause when the report cannot be opened or
// written; a line that could only be written in part is taken back, so no
// half line is ever left. Returns false when a character of the name could
// not be written in the report's code page and was written "?" (Windows).
bool report_append(const std::string& path, const std::string& name,
                   const MeasurementResult& result);

}  // namespace cw
