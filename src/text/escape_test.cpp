#include "text/escape.h"

#include <gtest/gtest.h>

namespace cw::text {
namespace {

TEST(Escape, EachOutputsRules) {
  struct Case {
    std::string (*escape)(std::string_view);
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {HtmlEscape, "a<b>&'\"", "a&lt;b&gt;&amp;&#39;&quot;"},
      {HtmlEscape, "\t\x7f", "&#xFFFD;&#xFFFD;"},
      {HtmlEscape, "\xff横", "\xEF\xBF\xBD横"},
      {JsonString, "a\"b\\c\n\r\t\x1f\x7f", "\"a\\\"b\\\\c\\n\\r\\t\\u001f\\u007f\""},
      {JsonString, "\xe6\xa8", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {CsvField, "plain 名前", "plain 名前"},
      {CsvField, "a,b", "\"a,b\""},
      {CsvField, "say \"hi\"", "\"say \"\"hi\"\"\""},
      {CsvField, "a\nb", "\"a\nb\""},
      {CsvField, "\xff", "\xEF\xBF\xBD"},
      {CsvName, "=SUM(A1)", "'=SUM(A1)"},
      {CsvName, "=A,B", "\"'=A,B\""},
      {CsvName, "\rx", "\"'\rx\""},
      {CsvName, "a=b", "a=b"},
      {UrlPath, "a b#?%/名.jpg", "a%20b%23%3F%25/%E5%90%8D.jpg"},
      {UrlPath, "A-z_0.9~/", "A-z_0.9~/"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.escape(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace cw::text
