#include "report/report_encoding.h"

#include "platform/report_file.h"

namespace cw {

std::string TextEncoding::Describe() const {
  if (code_page != 0 && code_page != 65001) return "code page " + std::to_string(code_page);
  return byte_order_mark ? "UTF-8 with a byte-order mark" : "UTF-8";
}

TextEncoding WindowsReportEncoding(unsigned code_page, const std::string& labels) {
  TextEncoding encoding;
  encoding.line_end = "\r\n";
  std::string converted;
  if (code_page != 0 && code_page != 65001 &&
      platform::ConvertFromUtf8(code_page, labels, &converted)) {
    encoding.code_page = code_page;
  } else {
    encoding.byte_order_mark = true;
  }
  return encoding;
}

TextEncoding ReportEncoding(const std::string& labels) {
  const unsigned code_page = platform::AnsiCodePage();
  if (code_page == 0) return TextEncoding{};
  return WindowsReportEncoding(code_page, labels);
}

bool EncodeLine(const TextEncoding& encoding, const std::string& text, std::string* bytes) {
  std::string body = text;
  if (!body.empty() && body.back() == '\n') body.pop_back();
  const bool whole = platform::ConvertFromUtf8(encoding.code_page, body, bytes);
  *bytes += encoding.line_end;
  return whole;
}

}  // namespace cw
