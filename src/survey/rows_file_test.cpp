#include "survey/rows_file.h"

#include "survey/csv_writer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace cw::survey {
namespace {

// A measured row with a second reading ("a", ...) or with the reason there
// is none ("b").
SurveyRow MeasuredRow(const std::string& name) {
  PhotoExif exif;
  exif.has_position = true;
  exif.latitude = 35.5;
  exif.longitude = -139.25;
  SurveyRow row = MakeRow(name + ".JPG", name + ".jpg", MeasurementResult::Measured(7, 12.3456),
                          "t1", 0.87654, true, exif);
  if (name == "b") {
    row.second_reason = "few_bars";
    row.doubts.push_back({"no_second_reading", "2 つ目なし", "no second reading", "", ""});
    row.explanations.push_back({"tilted", "傾き", "tilted", "まっすぐ", "straighter"});
  } else {
    row.has_second = true;
    row.second_count = 7;
    row.second_wear = 11.5;
  }
  return row;
}

SurveyBasis Basis() {
  SurveyBasis basis;
  basis.values = {{"gamma", "1.5"}, {"num_morpho_iter", "2"}};
  basis.templates = {{"t1", "0123456789abcdef"}};
  return basis;
}

// A rows file of two rows, with `edit` applied to its JSON.
std::string Edited(const std::function<void(nlohmann::json&)>& edit) {
  nlohmann::json doc =
      nlohmann::json::parse(RowsJson({MeasuredRow("a"), MeasuredRow("b")}, Basis()));
  edit(doc);
  return doc.dump();
}

TEST(RowsFile, RoundTripKeepsTheRowsAndWhatTheSurveyWasMeasuredWith) {
  const std::vector<SurveyRow> rows = {MeasuredRow("a"), MeasuredRow("b")};
  RowsFile file;
  std::string error;
  ASSERT_TRUE(ParseRowsJson(RowsJson(rows, Basis()), &file, &error)) << error;
  EXPECT_EQ(file.version, kRowsFileVersion);
  EXPECT_TRUE(file.has_basis);
  EXPECT_EQ(file.basis, Basis());
  ASSERT_EQ(file.rows.size(), 2u);
  EXPECT_EQ(RowsJson(file.rows, file.basis), RowsJson(rows, Basis()));
}

// A merged survey's rows (crosswalk-merge) keep the survey they came from
// and the values they were measured with.
TEST(RowsFile, AMergedRowKeepsItsSurveyAndValues) {
  std::vector<SurveyRow> rows = {MeasuredRow("a"), MeasuredRow("b")};
  rows[1].survey = "day2 (2)";
  rows[1].values = "gamma=1.5; templates: t1 (01234567)";
  RowsFile file;
  std::string error;
  ASSERT_TRUE(ParseRowsJson(RowsJson(rows, Basis()), &file, &error)) << error;
  ASSERT_EQ(file.rows.size(), 2u);
  EXPECT_EQ(file.rows[0].survey, "");
  EXPECT_EQ(file.rows[1].survey, "day2 (2)");
  EXPECT_EQ(file.rows[1].values, rows[1].values);
}

// A file of `version` (1 or 2): each row with its flags and without the
// second reading or explanations.
std::string Older(int version) {
  return Edited([version](nlohmann::json& doc) {
    if (version == 1) {
      doc.erase("version");
      doc.erase("values");
      doc.erase("templates");
    } else {
      doc["version"] = version;
    }
    for (nlohmann::json& row : doc["rows"]) {
      row.erase("second");
      row.erase("explanations");
      row["flags"] = {"odd-count"};
    }
  });
}

// The earlier formats are read: the first had the rows only, with nothing
// recorded of the values; both had flags, which are left, and no second
// reading.
TEST(RowsFile, EarlierVersionsAreRead) {
  for (const int version : {1, 2}) {
    SCOPED_TRACE(version);
    RowsFile file;
    std::string error;
    ASSERT_TRUE(ParseRowsJson(Older(version), &file, &error)) << error;
    EXPECT_EQ(file.version, version);
    EXPECT_EQ(file.has_basis, version == 2);
    ASSERT_EQ(file.rows.size(), 2u);
    for (const SurveyRow& row : file.rows) {
      EXPECT_FALSE(row.has_second);
      EXPECT_TRUE(row.second_reason.empty());
      EXPECT_TRUE(row.explanations.empty());
    }
    EXPECT_EQ(file.rows[1].doubts.size(), 1u);
  }
}

TEST(RowsFile, TheSecondReadingAndTheExplanationsComeBack) {
  RowsFile file;
  std::string error;
  ASSERT_TRUE(ParseRowsJson(Edited([](nlohmann::json&) {}), &file, &error)) << error;
  ASSERT_EQ(file.rows.size(), 2u);
  EXPECT_TRUE(file.rows[0].has_second);
  EXPECT_EQ(file.rows[0].second_count, 7);
  EXPECT_EQ(file.rows[0].second_wear, 11.5);
  EXPECT_FALSE(file.rows[1].has_second);
  EXPECT_EQ(file.rows[1].second_reason, "few_bars");
  ASSERT_EQ(file.rows[1].explanations.size(), 1u);
  EXPECT_EQ(file.rows[1].explanations[0].hint_en, "straighter");
}

// Every fault refuses the whole file, never a part of its rows.
TEST(RowsFile, AnyFaultRefusesTheWholeFile) {
  using J = nlohmann::json;
  const auto row = [](int i, const char* key, J value) {
    return Edited([=](J& doc) { doc["rows"][i][key] = value; });
  };
  const auto without = [](int i, const char* key) {
    return Edited([=](J& doc) { doc["rows"][i].erase(key); });
  };
  const std::string good = RowsJson({MeasuredRow("a")}, Basis());
  std::string deep = "{\"rows\":[{\"doubts\":";
  for (int i = 0; i < 100000; ++i) deep += "[";
  struct Case {
    const char* fault;
    std::string text;
    const char* cause;  // a part of the cause
  } cases[] = {
      {"another type", row(1, "cw_num", "7"), "row 2: \"cw_num\" is not a number"},
      {"a missing field", without(0, "taken"), "row 1: \"taken\" is missing"},
      {"invalid UTF-8", row(0, "name", "x") + "", ""},
      {"truncated", good.substr(0, good.size() / 2), "not valid JSON"},
      {"empty", "", "not valid JSON"},
      {"not an object", "[1,2]", "not a rows file"},
      {"too deep", deep, "nested deeper"},
      {"too many doubts", Edited([](J& doc) {
         doc["rows"][0]["doubts"] = J::array();
         for (int i = 0; i < 1000; ++i) doc["rows"][0]["explanations"].push_back("x");
       }),
       "too many entries"},
      {"no second reading nor reason", without(0, "second"), "row 1: \"second\" is missing"},
      {"no explanations", without(1, "explanations"), "row 2: \"explanations\" is missing"},
      {"a second count out of range",
       Edited([](J& doc) { doc["rows"][0]["second"]["count"] = -3; }), "\"count\" is out of range"},
      {"a second wear beyond 100",
       Edited([](J& doc) { doc["rows"][0]["second"]["wear_rate"] = 100.5; }),
       "\"wear_rate\" is out of range"},
      {"a second count without its wear",
       Edited([](J& doc) { doc["rows"][0]["second"].erase("wear_rate"); }),
       "\"wear_rate\" is missing"},
      {"an unknown reason", Edited([](J& doc) { doc["rows"][1]["second"]["reason"] = "=1+1"; }),
       "unknown reason"},
      {"a reason beside a reading",
       Edited([](J& doc) { doc["rows"][0]["second"]["reason"] = "no_row"; }), "and more"},
      {"an explanation that is no doubt",
       Edited([](J& doc) { doc["rows"][1]["explanations"].push_back(1); }), "not a doubt"},
      {"an earlier row without flags", Older(2).replace(Older(2).find("\"flags\""), 7, "\"flagz\""),
       "\"flags\" is missing"},
      {"an earlier row with a flag that is no text", Edited([](J& doc) {
         doc["version"] = 2;
         doc["rows"][0]["flags"] = {1};
       }),
       "\"flags\" holds"},
      {"a rate beyond 100", row(0, "wear", 1e308), "\"wear\" is out of range"},
      {"a rate text unlike the rate", row(0, "rate", "=HYPERLINK(\"x\")"), "\"rate\" is wrong"},
      {"a count text unlike the count", row(0, "count", "+cmd"), "\"count\" is wrong"},
      {"a picture elsewhere", row(0, "picture", "../../../../etc/passwd"),
       "\"picture\" is not a plain file name"},
      {"a hidden picture", row(0, "picture", ".cw-new-1-2.jpg"), "not a plain file name"},
      {"a latitude beyond the pole", row(1, "latitude", 91.0), "\"latitude\" is out of range"},
      {"an unknown error code", Edited([](J& doc) {
         doc["rows"][0]["measured"] = false;
         doc["rows"][0]["count"] = "ERROR";
         doc["rows"][0]["rate"] = "ERROR";
         doc["rows"][0]["cw_num"] = 0;
         doc["rows"][0]["wear"] = 0.0;
         doc["rows"][0]["error_code"] = "@SUM(1)";
       }),
       "\"error_code\" is unknown"},
      {"a control character", row(0, "taken", "2026\r=1"), "control characters"},
      {"a newer version", Edited([](J& doc) { doc["version"] = 99; }), "newer"},
      {"a version without values", Edited([](J& doc) { doc.erase("values"); }),
       "\"values\" is missing"},
      {"a merged row's survey that is not a text", row(0, "survey", 3), "\"survey\" is not a text"},
      {"a merged row's values with a control character", row(1, "values", "gamma=1\n=1"),
       "\"values\" holds control characters"},
  };
  // Invalid UTF-8 inside a text.
  cases[2].text = good;
  cases[2].text.replace(cases[2].text.find("\"a.JPG\""), 7, "\"\xff\"");
  cases[2].cause = "not valid JSON";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    RowsFile file;
    file.rows.push_back(MeasuredRow("left over"));
    std::string error;
    EXPECT_FALSE(ParseRowsJson(c.text, &file, &error));
    EXPECT_NE(error.find(c.cause), std::string::npos) << error;
    EXPECT_TRUE(file.rows.empty());
  }
}

// Unknown fields (a later version's) are no fault.
TEST(RowsFile, UnknownFieldsAreLeftAlone) {
  RowsFile file;
  std::string error;
  EXPECT_TRUE(ParseRowsJson(Edited([](nlohmann::json& doc) {
                              doc["rows"][0]["second_count"] = 3;
                              doc["later"] = {{"x", 1}};
                            }),
                            &file, &error))
      << error;
  EXPECT_EQ(file.rows.size(), 2u);
}

// Every field of the spreadsheet is guarded, whatever its source; the
// program's own numbers stay numbers.
TEST(RowsFile, EveryCsvFieldIsGuardedAgainstFormulas) {
  SurveyRow r = MeasuredRow("a");
  r.name = "=HYPERLINK(\"http://x\")";
  r.template_name = "+cmd";
  r.error_meaning = "@SUM(A1)";
  r.exif.taken = "-2+3";
  r.doubts.push_back({"code", "\tTAB", "", "", ""});
  const std::string csv = SurveyCsv({r});
  for (const char* guarded :
       {"\"'=HYPERLINK(\"\"http://x\"\")\"", ",'+cmd,", ",'@SUM(A1),", ",'-2+3,", "'\tTAB"}) {
    EXPECT_NE(csv.find(guarded), std::string::npos) << guarded << "\n" << csv;
  }
  EXPECT_NE(csv.find(",-139.2500000,"), std::string::npos) << csv;
}

}  // namespace
}  // namespace cw::survey
