// The escapes of each output, for names that may hold any byte: HTML text
// and attribute values, CSV fields (quoted when needed) and a relative URL
// path. Bytes that are not valid UTF-8 become U+FFFD in HTML and CSV. (JSON
// is written by the JSON library.)
#pragma once

#include <string>
#include <string_view>

namespace cw::text {

// & < > " ' as entities; a C0 control or DEL as "&#xFFFD;", except the
// line breaks of preformatted text when `keep_line_breaks`.
std::string HtmlEscape(std::string_view text, bool keep_line_breaks = false);

// A CSV field: quoted, with its quotes doubled, when it holds a comma, a
// quote or a line break; else unchanged.
std::string CsvField(std::string_view text);

// A CSV field for a name: as CsvField, but a name that begins with "=",
// "+", "-", "@", a tab or a carriage return, which a spreadsheet would take
// for a formula (and run), gets a leading "'" so that it stays text.
std::string CsvName(std::string_view name);

// A relative URL path: letters, digits, "-_.~/" kept, every other byte as
// %XX.
std::string UrlPath(std::string_view text);
// The bytes of a UrlPath text; a "%" without two hex digits stays as it is.
std::string UrlDecode(std::string_view text);

}  // namespace cw::text
