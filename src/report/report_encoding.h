// The report file's text encoding.
//
// Linux writes UTF-8 with LF line ends. Windows writes the machine's ANSI
// code page with CR LF, a character the code page lacks as "?"; where the
// code page cannot hold the report's labels (a Western code page), the
// report is UTF-8 with a byte-order mark and CR LF instead. The code page
// conversion itself is the system's (platform/report_file.h).
#pragma once

#include <string>

namespace cw {

struct TextEncoding {
  unsigned code_page = 0;        // 0: UTF-8; else a Windows code page number
  bool byte_order_mark = false;  // UTF-8 only: the file begins with EF BB BF
  std::string line_end = "\n";
  // As the user reads it: "UTF-8", "code page 932", "UTF-8 with a byte-order mark".
  std::string Describe() const;
};

// The encoding a Windows report takes under `code_page`: that code page
// with CR LF when it holds every character of `labels`, else UTF-8 with a
// byte-order mark and CR LF.
TextEncoding WindowsReportEncoding(unsigned code_page, const std::string& labels);

// This system's report encoding: UTF-8 with LF where the system has no
// ANSI code page (Linux), else WindowsReportEncoding under it.
TextEncoding ReportEncoding(const std::string& labels);

// The bytes of one line: `text` (a final "\n" dropped) in the encoding,
// then the encoding's line end. Returns false when a character became "?".
bool EncodeLine(const TextEncoding& encoding, const std::string& text, std::string* bytes);

}  // namespace cw
