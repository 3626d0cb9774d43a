// Escaping the survey's texts for each file: HTML text and attribute
// values, CSV fields, and relative URL paths. Bytes that are not valid
// UTF-8 become U+FFFD. (JSON is written by the JSON library.)
#pragma once

#include <string>

namespace cw::survey {

// Valid UTF-8 unchanged; every byte that does not begin a valid sequence
// becomes U+FFFD.
std::string ValidUtf8(const std::string& text);

// HTML text or a quoted attribute value. Control characters have no place
// in a page and become U+FFFD, except the line breaks of preformatted text
// when `keep_line_breaks`.
std::string HtmlEscape(const std::string& text, bool keep_line_breaks = false);

// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);

// A CSV field for a name (of a photograph, its picture or a template): as
// CsvField, but a name that begins with "=", "+", "-", "@", a tab or a
// carriage return, which a spreadsheet would take for a formula, gets a
// leading "'" so that it stays text. Numbers are not guarded this way: a
// negative latitude stays a number.
std::string CsvName(const std::string& name);

// A relative URL path: every byte but unreserved ones and "/" as %XX.
std::string UrlPath(const std::string& text);
// The bytes of a UrlPath text; a "%" without two hex digits stays as it is.
std::string UrlDecode(const std::string& text);

}  // namespace cw::survey
