#include "text/escape.h"

#include <gtest/gtest.h>

namespace cw::text {
namespace {

std::string Html(std::string_view text) { return HtmlEscape(text); }
std::string HtmlKeepingLineBreaks(std::string_view text) { return HtmlEscape(text, true); }

TEST(Escape, EachOutputsRules) {
  struct Case {
    std::string (*escape)(std::string_view);
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {Html, "a<b>&'\"", "a&lt;b&gt;&amp;&#39;&quot;"},
      {Html, "\t\x7f", "&#xFFFD;&#xFFFD;"},
      {Html, "\xff横", "\xEF\xBF\xBD横"},
      {Html, "a\nb", "a&#xFFFD;b"},
      {HtmlKeepingLineBreaks, "a\nb\tc", "a\nb&#xFFFD;c"},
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
      {UrlDecode, "a%20b%23%3F%25/%E5%90%8D.jpg", "a b#?%/名.jpg"},
      {UrlDecode, "100%", "100%"},
      {UrlDecode, "%4g%41", "%4gA"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.escape(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace cw::text
