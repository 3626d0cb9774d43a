#include "survey/survey.h"
#include "text/utf8.h"

#include "survey/rows_file.h"
#include "survey/study_figures.h"
#include "survey/user_counts.h"

#include "report/report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>

namespace cw::survey {
namespace {

// Each of `present` is part of the page, and none of `absent`.
void ExpectParts(const std::string& page, std::initializer_list<std::string> present,
                 std::initializer_list<std::string> absent = {}) {
  for (const std::string& part : present) EXPECT_NE(page.find(part), std::string::npos) << part;
  for (const std::string& part : absent) EXPECT_EQ(page.find(part), std::string::npos) << part;
}

SurveyRow Row(const std::string& name, const MeasurementResult& result, bool gps = false) {
  PhotoExif exif;
  if (gps) {
    exif.has_position = true;
    exif.latitude = 35.5;
    exif.longitude = 139.25;
    exif.has_altitude = true;
    exif.altitude = 12.3;
    exif.taken = "2026-05-12 09:00:00";
  }
  SurveyRow row = MakeRow(name, name + ".jpg", result, "template_01", 0.87654, true, exif);
  // A second reading that agrees with a measured line; none for an ERROR line.
  if (result.has_error) {
    row.second_reason = "no_row";
  } else {
    row.has_second = true;
    row.second_count = result.cw_num;
    row.second_wear = result.clamped_zero ? 0.0 : result.wear_rate;
  }
  if (result.clamped_zero) {
    row.doubts.push_back({"clamped", "白の面積が理想より多い（理想の130%）",
                          "more white than the ideal (130 % of it)", "", ""});
  }
  return row;
}

// The count and the rate are the report's own fields without the padding.
TEST(SurveyRow, CountAndRateAsTheReportWritesThem) {
  struct Case {
    MeasurementResult result;
    const char* count;
    const char* rate;
  };
  const Case cases[] = {
      {MeasurementResult::Measured(7, 12.3456), "7", "12.35"},
      {MeasurementResult::Measured(12, 12.5), "12", "12.5"},
      {MeasurementResult::Measured(3, 100.0), "3", "100.0"},
      {MeasurementResult::Measured(4, 99.995), "4", "100.0"},
      {MeasurementResult::Measured(5, 2.675), "5", "2.68"},
      {MeasurementResult::Measured(6, 0.0), "6", "0.0"},
      {MeasurementResult::ClampedZero(9), "9", "0"},
      {MeasurementResult::Measured(1234, 50.0), "1234", "50.0"},
      {MeasurementResult::Error(MeasureError::kNoEnds), "ERROR", "ERROR"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountText(c.result), c.count);
    EXPECT_EQ(RateText(c.result), c.rate);
    // The same figures as the report's own line reads back.
    std::string line = FormatReportLine("p", c.result);
    line.pop_back();  // the line break
    const std::optional<ReportLine> parsed = ParseReportLine(line);
    ASSERT_TRUE(parsed.has_value()) << line;
    EXPECT_EQ(parsed->error, c.result.has_error) << line;
    if (!parsed->error) {
      EXPECT_EQ(std::to_string(parsed->count), c.count) << line;
      EXPECT_EQ(parsed->rate, c.rate) << line;
    }
  }
  const SurveyRow error = Row("e", MeasurementResult::Error(MeasureError::kFewRuns));
  EXPECT_EQ(error.error_code, "error:1");
  EXPECT_FALSE(error.error_meaning.empty());
  EXPECT_TRUE(error.doubts.empty());
  EXPECT_EQ(Row("m", MeasurementResult::Measured(7, 1.0)).TemplateScoreText(), "0.8765");
}

// An RFC 4180 reader: records end in CR LF; a quoted field may hold commas,
// doubled quotes and line breaks.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text, bool* crlf_only) {
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  *crlf_only = true;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string& field = records.back().back();
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      records.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      records.emplace_back(1);
      ++i;
    } else if (c == '\n' || c == '\r') {
      *crlf_only = false;
    } else {
      field += c;
    }
  }
  if (records.back().size() == 1 && records.back()[0].empty()) records.pop_back();
  return records;
}

TEST(SurveyCsv, BomCrLfHeaderAndRfc4180Quoting) {
  const std::string odd = "a,b \"quoted\"\nnext";
  const std::string csv =
      SurveyCsv({Row("plain", MeasurementResult::Measured(7, 12.3456), true),
                 Row(odd, MeasurementResult::ClampedZero(4)),
                 Row("bad", MeasurementResult::Error(MeasureError::kNoIdealArea))});
  ASSERT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
  bool crlf_only = false;
  const auto records = ParseCsv(csv.substr(3), &crlf_only);
  EXPECT_TRUE(crlf_only) << "a line break outside quotes that is not CR LF";
  ASSERT_EQ(records.size(), 4u);
  const std::vector<std::string> header = {
      "name",          "picture",  "count",          "wear_rate",    "error_code",
      "error_meaning", "template", "template_score", "latitude",     "longitude",
      "altitude",      "taken",    "doubt",          "second_count", "second_wear_rate",
      "second_reason"};
  EXPECT_EQ(records[0], header);
  EXPECT_EQ(records[1],
            (std::vector<std::string>{"plain", "plain.jpg", "7", "12.35", "", "", "template_01",
                                      "0.8765", "35.5000000", "139.2500000", "12.3",
                                      "2026-05-12 09:00:00", "", "7", "12.35", ""}));
  // The name with a comma and quotes reads back as it was; its line break
  // is "?", as in the report.
  ASSERT_EQ(records[2].size(), header.size());
  EXPECT_EQ(records[2][0], "a,b \"quoted\"?next");
  EXPECT_EQ(records[2][1], odd + ".jpg");
  EXPECT_EQ(records[2][3], "0");
  // The clamped 0 is doubtful, with its reason in Japanese.
  EXPECT_EQ(records[2][12].rfind("白の面積が理想より多い", 0), 0u) << records[2][12];
  EXPECT_EQ(records[1][12], "");
  EXPECT_EQ(records[2][8], "");  // no position: empty fields
  EXPECT_EQ(records[3][2], "ERROR");
  EXPECT_EQ(records[3][3], "ERROR");
  EXPECT_EQ(records[3][4], "error:3");
  // Without a second reading its figures are empty and its reason named.
  EXPECT_EQ(records[3][13], "");
  EXPECT_EQ(records[3][14], "");
  EXPECT_EQ(records[3][15], "no_row");
}

TEST(SurveyCsv, FieldQuoting) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"plain", "plain"},   {"", ""},
                        {"a,b", "\"a,b\""},   {"say \"hi\"", "\"say \"\"hi\"\"\""},
                        {"a\nb", "\"a\nb\""}, {"a\rb", "\"a\rb\""},
                        {"名前", "名前"},     {" lead", " lead"}};
  for (const Case& c : cases) EXPECT_EQ(text::CsvField(c.in), c.out) << c.in;
}

// A name that a spreadsheet would read as a formula gets a leading
// apostrophe; any other name is written unchanged.
TEST(SurveyCsv, NamesThatLookLikeFormulasStayText) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
                        {"+81-3", "'+81-3"},
                        {"-2", "'-2"},
                        {"@SUM(A1)", "'@SUM(A1)"},
                        {"\tx", "'\tx"},
                        {"\rx", "\"'\rx\""},
                        {"=a,b", "\"'=a,b\""},
                        {"a=b", "a=b"},
                        {"'x", "'x"},
                        {" =x", " =x"},
                        {"", ""},
                        {"横断歩道", "横断歩道"},
                        {"bad\xff", "bad\xEF\xBF\xBD"}};  // the file stays UTF-8
  for (const Case& c : cases) EXPECT_EQ(text::CsvName(c.in), c.out) << c.in;

  // In the spreadsheet: the photograph's, the picture's and the template's
  // names are guarded; a negative latitude or longitude stays a number.
  SurveyRow row = Row("=1+1", MeasurementResult::Measured(7, 12.3456), true);
  row.template_name = "-t";
  row.exif.latitude = -33.5;
  row.exif.longitude = -70.25;
  bool crlf_only = false;
  const auto records = ParseCsv(SurveyCsv({row}).substr(3), &crlf_only);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1][0], "'=1+1");
  EXPECT_EQ(records[1][1], "'=1+1.jpg");
  EXPECT_EQ(records[1][6], "'-t");
  EXPECT_EQ(records[1][8], "-33.5000000");
  EXPECT_EQ(records[1][9], "-70.2500000");
  // The page and the map layer keep the name as it is.
  EXPECT_NE(SurveyGeoJson({row}).find("\"name\":\"=1+1\""), std::string::npos);
}

TEST(SurveyGeoJson, OnlyLocatedPhotographsLongitudeFirstWithTypedFields) {
  const std::string odd = "q\"\\\n\x01\xff";
  const std::string text =
      SurveyGeoJson({Row("here", MeasurementResult::Measured(7, 12.3456), true),
                     Row("nowhere", MeasurementResult::Measured(5, 3.0)),
                     Row(odd, MeasurementResult::ClampedZero(4), true),
                     Row("bad", MeasurementResult::Error(MeasureError::kNoEnds), true)});
  const nlohmann::json doc = nlohmann::json::parse(text);  // throws on invalid JSON or UTF-8
  EXPECT_EQ(doc["type"], "FeatureCollection");
  ASSERT_EQ(doc["features"].size(), 3u);
  const nlohmann::json& f = doc["features"][0];
  EXPECT_EQ(f["type"], "Feature");
  EXPECT_EQ(f["geometry"]["type"], "Point");
  EXPECT_EQ(f["geometry"]["coordinates"], nlohmann::json::parse("[139.25,35.5,12.3]"));
  const nlohmann::json& p = f["properties"];
  EXPECT_EQ(p["name"], "here");
  // The figures are numbers a GIS can colour by, with the report's digits.
  ASSERT_TRUE(p["count"].is_number_integer());
  EXPECT_EQ(p["count"].get<int>(), 7);
  ASSERT_TRUE(p["wear_rate"].is_number());
  EXPECT_EQ(p["wear_rate"].dump(), "12.35");
  ASSERT_TRUE(p["template_score"].is_number());
  EXPECT_EQ(p["template_score"].dump(), "0.8765");
  EXPECT_EQ(p["altitude"].dump(), "12.3");
  EXPECT_EQ(p["taken"], "2026-05-12 09:00:00");
  EXPECT_EQ(p["doubt"], nlohmann::json::array());
  // The second reading's figures are numbers too.
  ASSERT_TRUE(p["second_count"].is_number_integer());
  EXPECT_EQ(p["second_count"].get<int>(), 7);
  EXPECT_EQ(p["second_wear_rate"].dump(), "12.35");
  EXPECT_EQ(p["second_reason"], "");
  // Control characters are "?" as in the report; a stray byte likewise.
  const nlohmann::json& g = doc["features"][1]["properties"];
  EXPECT_EQ(g["name"], "q\"\\???");
  EXPECT_EQ(g["wear_rate"].dump(), "0.0");
  ASSERT_EQ(g["doubt"].size(), 1u);
  EXPECT_TRUE(g["doubt"][0].is_string());
  // An ERROR line has null figures.
  const nlohmann::json& e = doc["features"][2]["properties"];
  EXPECT_TRUE(e["count"].is_null());
  EXPECT_TRUE(e["wear_rate"].is_null());
  EXPECT_EQ(e["error_code"], "error:2");
  EXPECT_TRUE(e["second_count"].is_null());
  EXPECT_TRUE(e["second_wear_rate"].is_null());
  EXPECT_EQ(e["second_reason"], "no_row");
  EXPECT_EQ(nlohmann::json::parse(SurveyGeoJson({}))["features"].size(), 0u);
}

TEST(SurveyHtml, EscapesNamesAndNeedsNoNetwork) {
  const std::string name = "<script>alert('x')</script>&\"";
  const std::string html =
      SurveyHtml({Row(name, MeasurementResult::Measured(7, 12.3456), true),
                  Row("<b>'&\"", MeasurementResult::Measured(7, 12.3456), true),
                  Row("ok", MeasurementResult::Error(MeasureError::kFewRuns))});
  // The picture's link is percent-encoded, then escaped for the attribute; a
  // picture name that is a path (its "/") is no file of the folder and gets
  // no link at all.
  ExpectParts(html,
              {"&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;", "<svg id=\"gps\"",
               "id=\"only-doubtful\"", "href=\"%3Cb%3E%27%26%22.jpg\""},
              {name, "http://", "https://", "%3C/script", "確認の印", "flag"});
  // Without any position there is no map panel.
  EXPECT_EQ(SurveyHtml({Row("ok", MeasurementResult::Measured(7, 1.0))}).find("<svg id=\"gps\""),
            std::string::npos);
}

TEST(SurveyEscaping, HtmlJsonAndUrl) {
  EXPECT_EQ(text::HtmlEscape("a<b>&'\"\t\xff"), "a&lt;b&gt;&amp;&#39;&quot;&#xFFFD;\xEF\xBF\xBD");
  EXPECT_EQ(text::HtmlEscape("横断歩道"), "横断歩道");
  EXPECT_EQ(text::HtmlEscape("a\nb", true), "a\nb");
  EXPECT_EQ(text::ValidUtf8("\xe6\xa8"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // a cut sequence
  EXPECT_EQ(text::ValidUtf8("\xed\xa0\x80"),
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
  EXPECT_EQ(text::UrlDecode(text::UrlPath("a b%\xff/名")), "a b%\xff/名");
  EXPECT_EQ(text::UrlPath("a b#?%/名.jpg"), "a%20b%23%3F%25/%E5%90%8D.jpg");
}

// A rate clamped to 0 % is grey, not green, and stays out of the median and
// the histogram; a doubt is a badge, the causes that explain it a line
// under it.
TEST(SurveyDoubts, TheClampedZeroIsDoubtfulAndLeftOutOfTheMedian) {
  const std::vector<SurveyRow> rows = {Row("a", MeasurementResult::Measured(7, 40.0)),
                                       Row("b", MeasurementResult::ClampedZero(9)),
                                       Row("c", MeasurementResult::Measured(7, 60.0))};
  EXPECT_TRUE(rows[0].doubts.empty());
  ASSERT_EQ(rows[1].doubts.size(), 1u);
  EXPECT_EQ(rows[1].doubts[0].code, "clamped");
  EXPECT_FALSE(rows[1].doubts[0].reason_en.empty());
  EXPECT_FALSE(rows[1].Trusted());
  double median = -1.0;
  ASSERT_TRUE(MedianWear(rows, &median));
  EXPECT_EQ(median, 50.0);  // not 40, which the clamped 0 would make it
  const std::string html = SurveyHtml(rows);
  // Only the clamped row is doubtful; no swatch of it is green.
  ExpectParts(html,
              {"id=\"median-wear\">50.00 %", "id=\"row-1\" data-order=\"1\" class=\"doubtful\"",
               "id=\"row-0\" data-order=\"0\" class=\"undoubtful\"",
               "<span class=\"badge\" data-code=\"clamped\">", "<span class=\"swatch doubtful\">",
               "id=\"only-doubtful\""},
              {"hsl(120,"});
  // The second reading beside the report's figures, or why there is none.
  SurveyRow none = rows[0];
  none.has_second = false;
  none.second_reason = "few_bars";
  none.doubts.push_back(
      {"no_second_reading", "2 つ目の読み取りがありません", "there is no second reading", "", ""});
  none.explanations.push_back({"tilted", "傾き 12 度", "tilted 12°", "", ""});
  ExpectParts(SurveyHtml({rows[2], none}),
              {"<td class=\"num second second-count\" data-v=\"7\">7</td>",
               "<td class=\"num second second-rate\" data-v=\"60.00\">60.00</td>",
               "data-reason=\"few_bars\"", "fewer than three stripes were found",
               "<span class=\"badge\" data-code=\"no_second_reading\">",
               "<span class=\"why\" data-code=\"tilted\">", "id=\"two-readings\""},
              {"<span class=\"badge\" data-code=\"tilted\">"});
  // The retake hint appears beside its badge.
  SurveyRow hinted = rows[0];
  hinted.doubts.push_back(
      {"tilt", "傾き 12 度", "tilted 12°", "カメラを水平に", "hold the camera level"});
  const std::string with_hint = SurveyHtml({hinted});
  EXPECT_NE(with_hint.find("<span class=\"hint\"><span class=\"ja\">カメラを水平に</span><span "
                           "class=\"en\">hold the camera level</span></span>"),
            std::string::npos);
  // The spreadsheet's doubt column: the reasons in Japanese, "; " between.
  SurveyRow two = rows[1];
  two.doubts.push_back(hinted.doubts[0]);
  bool crlf_only = false;
  const auto records = ParseCsv(SurveyCsv({two}).substr(3), &crlf_only);
  EXPECT_EQ(records[1][12], two.doubts[0].reason_ja + "; 傾き 12 度");
}

// The page's places are filled once: a name that looks like one stays text.
TEST(SurveyHtml, PlacesAreFilledOnceAndTheStudyTableKeepsItsLines) {
  const std::string html = SurveyHtml({Row("@@ROWS@@", MeasurementResult::Measured(7, 1.0))});
  EXPECT_NE(html.find(">@@ROWS@@</a>"), std::string::npos);
  EXPECT_EQ(html.find("&#xFFFD;"), std::string::npos);
  EXPECT_EQ(html.find("\xEF\xBF\xBD"), std::string::npos);
  const std::size_t pre = html.find("<pre id=\"study\"");
  ASSERT_NE(pre, std::string::npos);
  const std::string table = html.substr(pre, html.find("</pre>", pre) - pre);
  const std::string ja = kStudyTableJa;
  EXPECT_GT(std::count(ja.begin(), ja.end(), '\n'), 5);
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), std::count(ja.begin(), ja.end(), '\n'));
  // Japanese first.
  EXPECT_NE(html.find("<html lang=\"ja\" data-lang=\"ja\">"), std::string::npos);
}

TEST(SurveyRows, RoundTripAndMerge) {
  SurveyRow odd = Row("odd", MeasurementResult::ClampedZero(4), true);
  odd.source = "odd\xff.JPG";
  odd.explanations.push_back({"tilted", "傾き 12 度", "tilted 12°", "", ""});
  const std::vector<SurveyRow> rows = {Row("a", MeasurementResult::Measured(7, 12.3456), true), odd,
                                       Row("e", MeasurementResult::Error(MeasureError::kNoEnds))};
  RowsFile read;
  std::string error;
  ASSERT_TRUE(ParseRowsJson(RowsJson(rows, {}), &read, &error)) << error;
  const std::vector<SurveyRow>& back = read.rows;
  ASSERT_EQ(back.size(), rows.size());
  EXPECT_EQ(RowsJson(back, {}), RowsJson(rows, {}));
  EXPECT_EQ(back[1].source, "odd\xff.JPG");
  EXPECT_EQ(SurveyCsv(back), SurveyCsv(rows));
  EXPECT_EQ(SurveyGeoJson(back), SurveyGeoJson(rows));

  // Merging: this run's rows win, the others' are kept, in listing order;
  // a photograph no longer listed, or never measured, has no row.
  auto named = [](const std::string& file) {
    NamedImage photo;
    photo.path = "../input/crosswalk/" + file;
    photo.name = file.substr(0, file.size() - 4);
    return photo;
  };
  auto row = [](const std::string& file, int count) {
    SurveyRow r = Row(file.substr(0, file.size() - 4), MeasurementResult::Measured(count, 1.0));
    r.source = file;
    return r;
  };
  const std::vector<SurveyRow> previous = {row("a.JPG", 1), row("b.JPG", 2), row("gone.JPG", 3),
                                           row("b.jpg", 4)};
  const std::vector<SurveyRow> current = {row("b.JPG", 5)};
  const std::vector<SurveyRow> merged = MergeRows(
      current, previous, {named("b.jpg"), named("new.JPG"), named("b.JPG"), named("a.JPG")});
  std::vector<std::pair<std::string, int>> got;
  for (const SurveyRow& r : merged) got.emplace_back(r.source, r.cw_num);
  EXPECT_EQ(got,
            (std::vector<std::pair<std::string, int>>{{"b.jpg", 4}, {"b.JPG", 5}, {"a.JPG", 1}}));
}

TEST(UserCounts, GoodLinesAreReadAndBadOnesSkippedWithAWarning) {
  const std::string text =
      "\xEF\xBB\xBFname,stripes\r\n"
      "p1,7\r\n"
      "\"a,b\",3\n"
      "\n"
      "p2, 12 \r\n"
      "p3,seven\r\n"
      "p4,-1\r\n"
      "p5,1,2\r\n"
      ",4\r\n"
      "\"open,5\r\n"
      "bad\xff,2\r\n"
      "横断歩道,6";
  const UserCounts c = ParseUserCounts(text, "../input/counts.csv");
  EXPECT_EQ(c.counts,
            (std::map<std::string, int>{{"p1", 7}, {"a,b", 3}, {"p2", 12}, {"横断歩道", 6}}));
  ASSERT_EQ(c.warnings.size(), 6u);
  EXPECT_EQ(
      c.warnings[0],
      "warning: ../input/counts.csv: line 6 skipped: the stripe count \"seven\" is not a whole "
      "number");
  // Without a header the first line counts.
  EXPECT_EQ(ParseUserCounts("p1,4\n", "c").counts.at("p1"), 4);
  EXPECT_TRUE(ParseUserCounts("", "c").counts.empty());

  // The page finds a count by the report's name, the file name, or the
  // name with ".JPG".
  SurveyRow r = Row("p1", MeasurementResult::Measured(7, 1.0));
  r.source = "p1.JPG";
  EXPECT_EQ(UserCountFor(r, {{"p1", 3}}), 3);
  EXPECT_EQ(UserCountFor(r, {{"p1.JPG", 4}}), 4);
  EXPECT_EQ(UserCountFor(r, {{"p1.jpg", 5}}), 5);
  EXPECT_EQ(UserCountFor(r, {{"p2", 5}}), -1);
}

}  // namespace
}  // namespace cw::survey
