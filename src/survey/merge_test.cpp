#include "survey/merge.h"

#include "config/tuning.h"
#include "platform/files.h"
#include "platform/report_file.h"
#include "survey/rows_file.h"
#include "text/utf8.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

namespace cw::survey {
namespace {

namespace fs = std::filesystem;

constexpr const char* kConfig =
    R"({"gamma": 1.5, "num_morpho_iter": 2, "s_thresh": 80.0, "dif_white_line": 30.0,)"
    R"( "standard_white_width": 40.0, "width_ratio": 0.5, "standard_white": 200.0})";

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The values a rows file records, as crosswalk-inspect records kConfig's.
SurveyBasis Basis(const std::string& gamma = "1.5",
                  const std::string& template_hash = "0123456789abcdef") {
  SurveyBasis basis;
  basis.values = {{"gamma", gamma},         {"num_morpho_iter", "2"},       {"s_thresh", "80"},
                  {"dif_white_line", "30"}, {"standard_white_width", "40"}, {"width_ratio", "0.5"},
                  {"standard_white", "200"}};
  basis.templates = {{"t", template_hash}};
  return basis;
}

// A rows file as crosswalk-inspect wrote it before it recorded its values
// (version 1: the rows only, each with its flags and without a second
// reading).
std::string RowsJsonVersion1(const std::vector<SurveyRow>& rows) {
  nlohmann::json doc = nlohmann::json::parse(RowsJson(rows, SurveyBasis()));
  doc.erase("version");
  doc.erase("values");
  doc.erase("templates");
  for (nlohmann::json& row : doc["rows"]) {
    row.erase("second");
    row.erase("explanations");
    row["flags"] = nlohmann::json::array();
  }
  return doc.dump(1);
}

std::string Line(const std::string& name, int count) {
  return name + " => 横断歩道本数:  " + std::to_string(count) + "本　摩耗率: 12.35%\n";
}

// A folder of survey folders laid out as crosswalk and crosswalk-inspect
// leave them: photographs (their bytes do not matter here), one template,
// the report, the rows and each row's picture and thumbnail.
class MergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("cw-merge-test-" + std::to_string(rd()));
    fs::create_directories(root_);
  }
  void TearDown() override {
    // A merged survey's lock is held until the process ends, and Windows
    // removes no file that is open.
    platform::ReleaseProcessLocks();
    fs::remove_all(root_);
  }

  // A survey `dir` of photographs `names` (file names), counts 3, 4, ...,
  // its rows file recording `basis`, or of version 1 when `version1`.
  std::string MakeSurvey(const std::string& dir, const std::vector<std::string>& names,
                         const SurveyBasis& basis = Basis(), bool version1 = false,
                         const std::string& config = kConfig,
                         const std::string& template_bytes = "template") {
    const fs::path s = root_ / dir;
    Write(s / "input" / "config.json", config);
    Write(s / "input" / "template" / "t.JPG", template_bytes);
    std::string report;
    std::vector<SurveyRow> rows;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // UTF-8 names as the program writes them (on Windows a narrow path is
      // taken in the ANSI code page).
      Write(s / "input" / "crosswalk" / platform::Utf8Path(names[i]), "jpeg");
      SurveyRow r;
      r.source = names[i];
      r.name = names[i].substr(0, names[i].size() - 4);
      r.picture = r.name + ".jpg";
      r.measured = true;
      r.cw_num = 3 + static_cast<int>(i);
      r.count = std::to_string(r.cw_num);
      r.rate = "12.35";
      r.wear = 12.35;
      rows.push_back(r);
      report += Line(r.name, r.cw_num);
      Write(s / "output" / "inspect" / platform::Utf8Path(r.picture),
            dir + " picture of " + r.name);
      Write(s / "output" / "inspect" / "thumbs" / platform::Utf8Path(r.picture),
            dir + " thumbnail of " + r.name);
    }
    Write(s / "output" / "results.txt", report);
    Write(s / "output" / "inspect" / kRowsFile,
          version1 ? RowsJsonVersion1(rows) : RowsJson(rows, basis));
    return (s.string() + "/");
  }

  std::vector<LoadedSurvey> Load(const std::vector<std::string>& dirs) {
    std::vector<LoadedSurvey> surveys(dirs.size());
    const std::vector<std::string> labels = SurveyLabels(dirs);
    for (std::size_t k = 0; k < dirs.size(); ++k) {
      std::string error;
      EXPECT_TRUE(LoadSurvey(dirs[k], &surveys[k], &error)) << error;
      surveys[k].label = labels[k];
    }
    return surveys;
  }

  fs::path root_;
};

TEST(WindowsNameOrder, LettersInUpperCaseThenCodeUnits) {
  // In upper case "_" (0x5F) comes after the letters, unlike in bytes; a
  // character beyond U+FFFF is two surrogates, below U+E000 and up.
  const std::vector<std::string> ordered = {"a1.JPG",
                                            "B.JPG",
                                            "b_.JPG",
                                            "c.JPG",
                                            "Z.JPG",
                                            "_x.JPG",
                                            "\xC3\xA9.JPG" /* é */,
                                            "\xCE\xB1.JPG" /* α */,
                                            "\xF0\x9F\x98\x80.JPG" /* U+1F600 */,
                                            "\xEE\x80\x80.JPG" /* U+E000 */};
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_TRUE(WindowsNameLess(ordered[i], ordered[i + 1])) << ordered[i] << " " << ordered[i + 1];
    EXPECT_FALSE(WindowsNameLess(ordered[i + 1], ordered[i])) << ordered[i];
  }
  // Equal but for letter case: ordered by bytes, so every run agrees.
  EXPECT_TRUE(WindowsNameLess("A.JPG", "a.JPG"));
  EXPECT_FALSE(WindowsNameLess("a.JPG", "A.JPG"));
}

TEST(SurveyLabelsTest, FolderNamesMadeUnique) {
  EXPECT_EQ(SurveyLabels({"/x/day1/", "/y/day2", "/z/day1", "day1"}),
            (std::vector<std::string>{"day1", "day2", "day1 (2)", "day1 (3)"}));
}

TEST_F(MergeTest, RowsInNameOrderWithTheirSurveyAndTheReportLinesByteForByte) {
  const std::string a = MakeSurvey("day1", {"c.JPG", "_x.JPG"});
  const std::string b = MakeSurvey("day2", {"B.jpg", "a.JPG"});
  MergedSurvey merged;
  std::string error;
  ASSERT_TRUE(MergeSurveys(Load({a, b}), false, &merged, &error)) << error;
  std::vector<std::string> order, surveys;
  for (const SurveyRow& r : merged.rows) {
    order.push_back(r.source);
    surveys.push_back(r.survey);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a.JPG", "B.jpg", "c.JPG", "_x.JPG"}));
  EXPECT_EQ(surveys, (std::vector<std::string>{"day2", "day2", "day1", "day1"}));
  EXPECT_EQ(merged.report, Line("a", 4) + Line("B", 3) + Line("c", 3) + Line("_x", 4));
  for (const SurveyRow& r : merged.rows) EXPECT_EQ(r.values, merged.rows[0].values);
}

TEST_F(MergeTest, OneNameInTwoSurveysKeepsBothRowsAndBothPictures) {
  const std::string a = MakeSurvey("day1", {"p.JPG"});
  const std::string b = MakeSurvey("day2", {"p.JPG"});
  MergedSurvey merged;
  std::string error;
  ASSERT_TRUE(MergeSurveys(Load({a, b}), false, &merged, &error)) << error;
  ASSERT_EQ(merged.rows.size(), 2u);
  EXPECT_EQ(merged.rows[0].survey, "day1");
  EXPECT_EQ(merged.rows[1].survey, "day2");
  EXPECT_EQ(merged.rows[0].picture, "p.jpg");
  EXPECT_EQ(merged.rows[1].picture, "p-day2.jpg");
  EXPECT_EQ(merged.report, Line("p", 3) + Line("p", 3));

  const fs::path out = root_ / "merged";
  WriteMergedSurvey(merged, out.string(), stderr);
  const fs::path inspect = out / "output" / "inspect";
  EXPECT_EQ(Read(inspect / "p.jpg"), "day1 picture of p");
  EXPECT_EQ(Read(inspect / "p-day2.jpg"), "day2 picture of p");
  EXPECT_EQ(Read(inspect / "thumbs" / "p-day2.jpg"), "day2 thumbnail of p");
  EXPECT_EQ(Read(out / "output" / "results.txt"), merged.report);
  // The rows file keeps where each row came from; the spreadsheet and the
  // page say it.
  RowsFile file;
  std::string cause;
  ASSERT_EQ(ReadRowsFile((inspect / kRowsFile).string(), &file, &cause), RowsFileRead::kRead)
      << cause;
  // The surveys' own values, as they agree.
  using Values = std::map<std::string, std::string>;
  const SurveyBasis both = Basis();
  EXPECT_EQ(Values(file.basis.values.begin(), file.basis.values.end()),
            Values(both.values.begin(), both.values.end()));
  EXPECT_EQ(file.basis.templates, both.templates);
  const std::vector<SurveyRow>& rows = file.rows;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].survey, "day2");
  EXPECT_EQ(rows[1].values, merged.rows[1].values);
  const std::string csv = Read(inspect / "survey.csv");
  EXPECT_NE(csv.find(",second_reason,survey,values\r\n"), std::string::npos);
  EXPECT_NE(csv.find(",day2,"), std::string::npos);
  const std::string page = Read(inspect / "index.html");
  EXPECT_NE(page.find("<td class=\"survey\">day2</td>"), std::string::npos);
  EXPECT_NE(page.find("id=\"merged-values\""), std::string::npos);
  // Nothing temporary is left behind.
  for (const auto& e : fs::recursive_directory_iterator(out)) {
    EXPECT_EQ(e.path().filename().string().rfind(".cw-new-", 0), std::string::npos) << e.path();
  }
}

TEST_F(MergeTest, AByteOrderMarkBeginsTheMergedReportOnceAndEncodingsAreNotMixed) {
  const std::string a = MakeSurvey("a", {"p.JPG"});
  const std::string b = MakeSurvey("b", {"q.JPG"});
  const std::string c = MakeSurvey("c", {"r.JPG"});
  for (const std::string& dir : {a, b}) {
    Write(fs::path(dir) / "output" / "results.txt",
          "\xEF\xBB\xBF" + Read(fs::path(dir) / "output" / "results.txt"));
  }
  MergedSurvey merged;
  std::string error;
  ASSERT_TRUE(MergeSurveys(Load({a, b}), false, &merged, &error)) << error;
  EXPECT_EQ(merged.report, "\xEF\xBB\xBF" + Line("p", 3) + Line("q", 3));
  EXPECT_FALSE(MergeSurveys(Load({a, c}), false, &merged, &error));
  EXPECT_NE(error.find("another text encoding"), std::string::npos) << error;
}

TEST_F(MergeTest, ARenamedPictureStaysAFileName) {
  // 250 bytes: the picture's name with "-day2" would be too long, and cut
  // short it would end in a character cut in two.
  std::string stem = "a";
  while (stem.size() < 250) stem += "\xE6\xA8\xAA";  // 横, three bytes
  const std::string name = stem + ".JPG";
  MergedSurvey merged;
  std::string error;
  ASSERT_TRUE(MergeSurveys(
      Load({MakeSurvey("day1", {name}), MakeSurvey("day2", {name}), MakeSurvey("day3", {name})}),
      false, &merged, &error));
  ASSERT_EQ(merged.rows.size(), 3u);
  std::set<std::string> pictures;
  for (const SurveyRow& r : merged.rows) {
    EXPECT_LE(r.picture.size(), 255u);
    EXPECT_EQ(text::ValidUtf8(r.picture), r.picture);
    pictures.insert(r.picture);
  }
  EXPECT_EQ(pictures.size(), 3u);
}

TEST_F(MergeTest, OtherValuesOrTemplatesAreRefusedUnlessAllowed) {
  struct Case {
    const char* what;
    SurveyBasis basis;
    const char* said;
  };
  const Case cases[] = {
      {"a tuning value", Basis("1.2"), "gamma 1.2 here, 1.5 there"},
      {"a template's pixels", Basis("1.5", "fedcba9876543210"), "the templates differ"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string a = MakeSurvey("a" + std::to_string(n), {"p.JPG"});
    const std::string b = MakeSurvey("b" + std::to_string(n++), {"q.JPG"}, c.basis);
    MergedSurvey merged;
    std::string error;
    EXPECT_FALSE(MergeSurveys(Load({a, b}), false, &merged, &error));
    EXPECT_EQ(error.rfind(b + ": measured with other values than " + a, 0), 0u) << error;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    EXPECT_NE(error.find("--allow-different-values"), std::string::npos) << error;

    // Allowed: each row says its values, and the page lists them by letter.
    ASSERT_TRUE(MergeSurveys(Load({a, b}), true, &merged, &error));
    ASSERT_EQ(merged.rows.size(), 2u);
    EXPECT_NE(merged.rows[0].values, merged.rows[1].values);
    const fs::path out = root_ / ("merged" + std::to_string(n));
    WriteMergedSurvey(merged, out.string(), stderr);
    const std::string page = Read(out / "output" / "inspect" / "index.html");
    EXPECT_NE(page.find("data-letter=\"A\""), std::string::npos);
    EXPECT_NE(page.find("data-letter=\"B\""), std::string::npos);
    EXPECT_NE(page.find("<td class=\"values\">B</td>"), std::string::npos);
    // The rows file records no values of its own then.
    RowsFile file;
    std::string cause;
    ASSERT_EQ(ReadRowsFile((out / "output" / "inspect" / kRowsFile).string(), &file, &cause),
              RowsFileRead::kRead)
        << cause;
    EXPECT_EQ(file.basis, SurveyBasis());
  }
}

TEST_F(MergeTest, ARowsFileOfVersion1IsTakenWithTheSurveysOwnConfigurationAndTemplates) {
  // A real template, so that its pixels are hashed as crosswalk-inspect
  // hashes them.
  std::vector<unsigned char> jpeg;
  ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(8, 8, CV_8UC3, cv::Scalar(200, 200, 200)), jpeg));
  const std::string template_bytes(jpeg.begin(), jpeg.end());
  // What crosswalk-inspect records for kConfig and that template.
  Write(root_ / "config.json", kConfig);
  Tuning tuning;
  std::string error;
  ASSERT_TRUE(ReadTuning((root_ / "config.json").string(), &tuning, &error)) << error;
  const SurveyBasis recorded = BasisOf(tuning, {[&] {
                                         NamedImage t;
                                         t.name = "t";
                                         t.image = cv::imdecode(jpeg, cv::IMREAD_COLOR);
                                         return t;
                                       }()});
  const std::string v2 = MakeSurvey("v2", {"q.JPG"}, recorded);
  const std::string v1 = MakeSurvey("v1", {"r.JPG"}, {}, true, kConfig, template_bytes);
  MergedSurvey merged;
  ASSERT_TRUE(MergeSurveys(Load({v2, v1}), false, &merged, &error)) << error;
  EXPECT_EQ(merged.basis, recorded);

  std::string other = kConfig;
  other.replace(other.find("1.5"), 3, "1.2");
  const std::string old = MakeSurvey("old", {"s.JPG"}, {}, true, other, template_bytes);
  EXPECT_FALSE(MergeSurveys(Load({v2, old}), false, &merged, &error));
  EXPECT_NE(error.find("gamma 1.2 here, 1.5 there"), std::string::npos) << error;

  // Without its configuration a survey of version 1 cannot say its values.
  fs::remove(fs::path(old) / "input" / "config.json");
  LoadedSurvey survey;
  EXPECT_FALSE(LoadSurvey(old, &survey, &error));
  EXPECT_NE(error.find("config.json"), std::string::npos) << error;
}

TEST_F(MergeTest, AnIncompleteSurveyIsRefusedNamingWhatIsMissing) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
    const char* said;
  };
  const Case cases[] = {
      {"no report", [](const fs::path& s) { fs::remove(s / "output" / "results.txt"); },
       "output/results.txt: incomplete survey: no report"},
      {"a line short (a task killed while measuring)",
       [](const fs::path& s) { Write(s / "output" / "results.txt", Line("a", 3)); },
       "output/results.txt: incomplete survey: 1 lines for 2 photographs"},
      {"a line cut short",
       [](const fs::path& s) { Write(s / "output" / "results.txt", Line("a", 3) + "b => 横断"); },
       "its last line is cut short"},
      {"no rows (crosswalk-inspect has not run)",
       [](const fs::path& s) { fs::remove(s / "output" / "inspect" / kRowsFile); },
       "survey-rows.json: incomplete survey: no rows"},
      {"a photograph added since",
       [](const fs::path& s) { Write(s / "input" / "crosswalk" / "c.JPG", "jpeg"); },
       "3 photographs"},
      {"rows of other photographs",
       [](const fs::path& s) {
         fs::rename(s / "input" / "crosswalk" / "b.JPG", s / "input" / "crosswalk" / "z.JPG");
       },
       "survey-rows.json: incomplete survey: 2 rows for 2 photographs in input/crosswalk/, not one "
       "each"},
      {"a rows file that is refused",
       [](const fs::path& s) { Write(s / "output" / "inspect" / kRowsFile, "{\"rows\": 3}"); },
       "survey-rows.json: not a survey's rows file"},
      {"not a survey", [](const fs::path& s) { fs::remove_all(s / "input"); },
       "not a survey folder"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = MakeSurvey("s" + std::to_string(n++), {"a.JPG", "b.JPG"});
    c.spoil(dir);
    LoadedSurvey survey;
    std::string error;
    EXPECT_FALSE(LoadSurvey(dir, &survey, &error));
    EXPECT_EQ(error.rfind(dir, 0), 0u) << error;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
  LoadedSurvey survey;
  std::string error;
  EXPECT_FALSE(LoadSurvey((root_ / "nowhere").string(), &survey, &error));
  EXPECT_NE(error.find("no such survey folder"), std::string::npos) << error;
}

}  // namespace
}  // namespace cw::survey
