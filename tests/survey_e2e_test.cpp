// The survey files crosswalk-inspect writes beside its pictures, against
// the report of the same photographs: every report line has its row in
// "survey.csv" and, when the photograph carries a position, its feature in
// "survey.geojson", with the same name, count and rate; photographs without
// EXIF or with broken EXIF have empty position fields and cause no message.
// The figures of the map layer are numbers. A run on a few photographs
// updates their rows and keeps the others. A run that fails (a template too
// large, a full disk), is interrupted or killed part way, or meets a link
// planted in the folder leaves the previous survey whole, byte for byte.
#include "e2e_util.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#ifndef _WIN32
#include <signal.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

namespace cw::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kInspectExe = CROSSWALK_INSPECT_EXE;

TEST(SurveyE2E, TheSamplesRowsAndFeaturesCarryTheReportsFigures) {
  Survey s;
  fs::remove_all(s.input());
  fs::copy(fs::path(CROSSWALK_SAMPLES_DIR) / "input", s.input(), fs::copy_options::recursive);
  ASSERT_EQ(s.Run().exit_code, 0);
  const std::vector<std::string> report = Lines(s.ReadReport());
  ASSERT_FALSE(report.empty());
  const RunResult inspect = s.Run({}, kInspectExe);
  ASSERT_EQ(inspect.exit_code, 0) << inspect.err;
  const fs::path folder = s.output() / "inspect";

  const std::string csv = ReadFile(folder / "survey.csv");
  ASSERT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
  const auto records = SimpleCsv(csv.substr(3));
  ASSERT_EQ(records.size(), report.size() + 1);
  const nlohmann::json geo = nlohmann::json::parse(ReadFile(folder / "survey.geojson"));
  // Every photograph of the sample carries a position.
  ASSERT_EQ(geo["features"].size(), report.size());
  for (std::size_t i = 0; i < report.size(); ++i) {
    SCOPED_TRACE(report[i]);
    const ReportFigures f = FiguresOf(report[i]);
    const std::vector<std::string>& r = records[i + 1];
    ASSERT_EQ(r.size(), records[0].size());
    EXPECT_EQ(r[0], f.name);
    EXPECT_EQ(r[2], f.count);
    EXPECT_EQ(r[3], f.rate);
    EXPECT_FALSE(r[8].empty());   // latitude
    EXPECT_FALSE(r[9].empty());   // longitude
    EXPECT_FALSE(r[11].empty());  // time taken
    const nlohmann::json& p = geo["features"][i]["properties"];
    EXPECT_EQ(p["name"], f.name);
    // Numbers, with the report's figures; null on an ERROR line.
    if (f.count == "ERROR") {
      EXPECT_TRUE(p["count"].is_null());
      EXPECT_TRUE(p["wear_rate"].is_null());
    } else {
      ASSERT_TRUE(p["count"].is_number_integer());
      EXPECT_EQ(std::to_string(p["count"].get<int>()), f.count);
      ASSERT_TRUE(p["wear_rate"].is_number());
      EXPECT_DOUBLE_EQ(p["wear_rate"].get<double>(), std::stod(f.rate));
      ASSERT_TRUE(p["template_score"].is_number());
      EXPECT_DOUBLE_EQ(p["template_score"].get<double>(), std::stod(r[7]));
    }
    const nlohmann::json& xy = geo["features"][i]["geometry"]["coordinates"];
    EXPECT_EQ(std::to_string(xy[0].get<double>()).substr(0, 8),
              r[9].substr(0, 8));  // longitude first
    EXPECT_TRUE(fs::exists(folder / "thumbs" / r[1])) << r[1];
  }
  const std::string html = ReadFile(folder / "index.html");
  EXPECT_NE(html.find("<svg id=\"gps\""), std::string::npos);
}

// A JPEG with an APP1 segment that claims to be EXIF and holds garbage.
std::string WithBrokenExif(const cv::Mat& image) {
  std::vector<std::uint8_t> bytes;
  cv::imencode(".jpg", image, bytes);
  const std::string payload = std::string("Exif\0\0II*\0", 10) + "\xff\xff\xff\x7f not an IFD";
  std::string segment = "\xFF\xE1";
  segment += static_cast<char>((payload.size() + 2) >> 8);
  segment += static_cast<char>((payload.size() + 2) & 0xFF);
  segment += payload;
  std::string out(bytes.begin(), bytes.end());
  out.insert(2, segment);
  return out;
}

TEST(SurveyE2E, NoOrBrokenExifAndAnyNameGiveEmptyFieldsAndNoMessage) {
  Survey s;
  s.WriteImage(s.templates() / "t1.JPG", DrawCrossing({150, 60}, 4, 12, {20, 10}, 40, 99));
  s.WriteImage(s.photos() / "plain.JPG", DrawCrossing({320, 200}, 4, 14, {40, 70}, 50, 1));
  s.WriteFile(s.photos() / "broken-exif.JPG",
              WithBrokenExif(DrawCrossing({320, 200}, 5, 12, {40, 60}, 50, 2)));
  // Windows names hold no quote, angle bracket or line break.
  const std::string odd = kWindows ? "a,b 'q' &c" : "a,b \"q\" <i>&\nc";
  s.WriteImage(s.photos() / (odd + ".JPG"), DrawCrossing({320, 200}, 3, 16, {50, 70}, 50, 3));
  s.WriteImage(s.photos() / "=1+1.JPG", DrawCrossing({320, 200}, 4, 12, {40, 60}, 50, 4));
  ASSERT_EQ(s.Run().exit_code, 0);
  const std::vector<std::string> report = Lines(s.ReadReport());
  const RunResult inspect = s.Run({}, kInspectExe);
  ASSERT_EQ(inspect.exit_code, 0) << inspect.err;
  // Nothing on standard error but the loading displays: no word about EXIF.
  for (const std::string& line : Lines(inspect.err)) EXPECT_EQ(line.rfind("[", 0), 0u) << line;
  const fs::path folder = s.output() / "inspect";
  const nlohmann::json geo = nlohmann::json::parse(ReadFile(folder / "survey.geojson"));
  EXPECT_EQ(geo["features"].size(), 0u);
  const std::string csv = ReadFile(folder / "survey.csv");
  // Each row ends in its empty position fields: ",,,," (latitude,
  // longitude, altitude, taken) before the flags.
  std::size_t rows = 0;
  for (std::size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2))
    ++rows;
  EXPECT_EQ(rows, report.size() + 1);
  // The name and picture cells by the report's name: the odd name quoted
  // with its line break, the one a spreadsheet would take for a formula
  // behind an apostrophe, the others as they are.
  const std::map<std::string, std::string> cells =
      kWindows
          ? std::map<std::string, std::string>{{"a,b 'q' &c", "\"a,b 'q' &c\",\"a,b 'q' &c.jpg\""},
                                               {"=1+1", "'=1+1,'=1+1.jpg"}}
          : std::map<std::string, std::string>{
                {"a,b \"q\" <i>&?c", "\"a,b \"\"q\"\" <i>&?c\",\"a,b \"\"q\"\" <i>&?c.jpg\""},
                {"=1+1", "'=1+1,'=1+1.jpg"}};
  ASSERT_EQ(report.size(), 4u);
  for (const std::string& line : report) {
    const ReportFigures f = FiguresOf(line);
    const auto cell = cells.find(f.name);
    const std::string row = (cell != cells.end() ? cell->second : f.name + "," + f.name + ".jpg") +
                            "," + f.count + "," + f.rate + ",";
    EXPECT_NE(csv.find("\r\n" + row), std::string::npos) << row << "\n" << csv;
  }
  const std::string html = ReadFile(folder / "index.html");
  EXPECT_NE(html.find(kWindows ? "a,b &#39;q&#39; &amp;c" : "a,b &quot;q&quot; &lt;i&gt;&amp;?c"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.find("<svg id=\"gps\""), std::string::npos);
}

// The names of the CSV's rows, in order.
std::vector<std::string> CsvNames(const fs::path& folder) {
  std::vector<std::string> names;
  const auto records = SimpleCsv(ReadFile(folder / "survey.csv").substr(3));
  for (std::size_t i = 1; i < records.size(); ++i) names.push_back(records[i][0]);
  return names;
}

// A survey with one template and `photos` photographs p0, p1, ... measured
// and inspected once: the previous survey the tests below must keep.
void WritePhotos(const Survey& s, int photos, int first = 0) {
  for (int i = first; i < first + photos; ++i) {
    s.WriteImage(s.photos() / ("p" + std::to_string(i) + ".JPG"),
                 DrawCrossing({320, 200}, 3 + i % 4, 14, {40, 70}, 50, i));
  }
}

void MakePreviousSurvey(const Survey& s, int photos) {
  s.WriteImage(s.templates() / "t1.JPG", DrawCrossing({150, 60}, 4, 12, {20, 10}, 40, 99));
  WritePhotos(s, photos);
  const RunResult first = s.Run({}, kInspectExe);
  ASSERT_EQ(first.exit_code, 0) << first.err;
}

TEST(SurveyE2E, ARunThatEndsEarlyLeavesThePreviousSurveyWhole) {
  Survey s;
  MakePreviousSurvey(s, 2);
  const fs::path folder = s.output() / "inspect";
  const auto before = Snapshot(folder);
  ASSERT_TRUE(before.count("index.html") && before.count("survey.csv") &&
              before.count("survey.geojson") && before.count("thumbs/p0.jpg"));
  // A template larger than a new photograph ends the run there.
  s.WriteImage(s.photos() / "p9.JPG", DrawCrossing({100, 50}, 3, 10, {10, 10}, 30, 5));
  EXPECT_NE(s.Run({}, kInspectExe).exit_code, 0);
  int temporaries = -1;
  EXPECT_EQ(Snapshot(folder, &temporaries), before);
  EXPECT_EQ(temporaries, 0) << "a failed run cleans up after itself";
}

// crosswalk-inspect NAME... updates the rows of those photographs and keeps
// the others', in listing order; a photograph no longer in the folder loses
// its row.
TEST(SurveyE2E, ANameRunUpdatesItsRowsAndKeepsTheOthers) {
  Survey s;
  MakePreviousSurvey(s, 4);
  const fs::path folder = s.output() / "inspect";
  const std::vector<std::string> all = CsvNames(folder);
  ASSERT_EQ(all.size(), 4u);
  const std::string p3_before = ReadFile(folder / "p3.jpg");
  // p1 is taken again (different stripes), p2 leaves the folder.
  s.WriteImage(s.photos() / "p1.JPG", DrawCrossing({320, 200}, 6, 12, {30, 70}, 50, 41));
  fs::remove(s.photos() / "p2.JPG");
  const RunResult one = s.Run({"p1"}, kInspectExe);
  ASSERT_EQ(one.exit_code, 0) << one.err;
  std::vector<std::string> expected = all;
  expected.erase(std::find(expected.begin(), expected.end(), "p2"));
  EXPECT_EQ(CsvNames(folder), expected);
  // The kept rows and pictures are the previous run's; p1's row is new and
  // agrees with a full run's.
  EXPECT_EQ(ReadFile(folder / "p3.jpg"), p3_before);
  const std::string merged_csv = ReadFile(folder / "survey.csv");
  const nlohmann::json merged_rows = nlohmann::json::parse(ReadFile(folder / "survey-rows.json"));
  const RunResult full = s.Run({}, kInspectExe);
  ASSERT_EQ(full.exit_code, 0) << full.err;
  EXPECT_EQ(ReadFile(folder / "survey.csv"), merged_csv);
  EXPECT_EQ(nlohmann::json::parse(ReadFile(folder / "survey-rows.json")), merged_rows);
  EXPECT_EQ(CsvNames(folder), expected);
}

// The user's own counts appear beside the program's with the share that
// agree; a bad line is skipped with a warning naming the file and the line.
TEST(SurveyE2E, TheUsersCountsGiveTheSurveysOwnAccuracy) {
  Survey s;
  MakePreviousSurvey(s, 3);
  const fs::path folder = s.output() / "inspect";
  std::map<std::string, std::string> count;
  for (const auto& record : SimpleCsv(ReadFile(folder / "survey.csv").substr(3))) {
    count[record[0]] = record[2];
  }
  ASSERT_EQ(count.size(), 4u);
  // The stripes a person sees for p0 (the report's count less one), the
  // report's count itself for p1.JPG (one too many), a bad line, and a name
  // with no photograph.
  const std::string counts = "\xEF\xBB\xBFname,stripes\r\np0," +
                             std::to_string(std::stoi(count["p0"]) - 1) + "\r\np1.JPG," +
                             count["p1"] + "\r\np2,many\r\nnobody,3\r\n";
  s.WriteFile(s.input() / "counts.csv", counts);
  const RunResult r = s.Run({}, kInspectExe);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("counts.csv: line 4 skipped"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("counts.csv: 1 name matches no photograph (left out): \"nobody\""),
            std::string::npos)
      << r.err;
  const std::string html = ReadFile(folder / "index.html");
  EXPECT_NE(html.find("data-agree=\"1\" data-counted=\"2\""), std::string::npos);
  EXPECT_NE(html.find("(50 %)"), std::string::npos);
  // Nothing else changes: the spreadsheet is the same as without the counts.
  const std::string csv = ReadFile(folder / "survey.csv");
  fs::remove(s.input() / "counts.csv");
  ASSERT_EQ(s.Run({}, kInspectExe).exit_code, 0);
  EXPECT_EQ(ReadFile(folder / "survey.csv"), csv);
  EXPECT_EQ(ReadFile(folder / "index.html").find("data-agree="), std::string::npos);
}

#ifndef _WIN32

// A name with a right-to-left override is written as the report writes it
// in every file; a 251-byte name present as .JPG and .jpg gets two pictures
// whose names fit and differ, and the run gives its page.
TEST(SurveyE2E, NamesAsTheReportWritesThemAndPictureNamesThatFit) {
  Survey s;
  s.WriteImage(s.templates() / "t1.JPG", DrawCrossing({150, 60}, 4, 12, {20, 10}, 40, 99));
  const std::string rlo =
      "abc\xE2\x80\xAE"
      "def";
  s.WriteImage(s.photos() / (rlo + ".JPG"), DrawCrossing({320, 200}, 4, 14, {40, 70}, 50, 1));
  const std::string longest(251, 'x');
  s.WriteImage(s.photos() / (longest + ".JPG"), DrawCrossing({320, 200}, 4, 14, {40, 70}, 50, 2));
  s.WriteImage(s.photos() / (longest + ".jpg"), DrawCrossing({320, 200}, 5, 14, {40, 70}, 50, 3));
  ASSERT_EQ(s.Run().exit_code, 0);
  const RunResult r = s.Run({}, kInspectExe);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const fs::path folder = s.output() / "inspect";
  const std::string csv = ReadFile(folder / "survey.csv");
  const std::string geo = ReadFile(folder / "survey.geojson");
  const std::string html = ReadFile(folder / "index.html");
  for (const std::string* text : {&csv, &geo, &html}) {
    EXPECT_EQ(text->find("\xE2\x80\xAE"), std::string::npos);
  }
  EXPECT_NE(csv.find("\r\nabc?def,abc?def.jpg,"), std::string::npos) << csv;
  EXPECT_NE(html.find(">abc?def</a>"), std::string::npos);
  const auto records = SimpleCsv(csv.substr(3));
  ASSERT_EQ(records.size(), 4u);
  std::set<std::string> pictures;
  for (std::size_t i = 1; i < records.size(); ++i) {
    const std::string& picture = records[i][1];
    EXPECT_LE(picture.size(), 255u);
    EXPECT_TRUE(fs::exists(folder / picture)) << picture;
    EXPECT_TRUE(fs::exists(folder / "thumbs" / picture)) << picture;
    pictures.insert(picture);
  }
  EXPECT_EQ(pictures.size(), 3u);
}

// Two names the report writes alike: a run on one of them gives it a
// picture of its own, never the one the other's kept row shows.
TEST(SurveyE2E, ANameRunNeverTakesTheKeptRowsPicture) {
  Survey s;
  s.WriteImage(s.templates() / "t1.JPG", DrawCrossing({150, 60}, 4, 12, {20, 10}, 40, 99));
  s.WriteImage(s.photos() / "t?b.JPG", DrawCrossing({320, 200}, 4, 14, {40, 70}, 50, 1));
  s.WriteImage(s.photos() / "t\tb.JPG", DrawCrossing({320, 200}, 5, 14, {40, 70}, 50, 2));
  ASSERT_EQ(s.Run({}, kInspectExe).exit_code, 0);
  const fs::path folder = s.output() / "inspect";
  const std::string kept_picture = ReadFile(folder / "t?b.jpg");
  for (const char* name : {"t\tb", "t?b"}) {
    SCOPED_TRACE(name);
    const RunResult r = s.Run({name}, kInspectExe);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto records = SimpleCsv(ReadFile(folder / "survey.csv").substr(3));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_NE(records[1][1], records[2][1]);
    for (std::size_t i = 1; i < records.size(); ++i) {
      EXPECT_TRUE(fs::exists(folder / records[i][1])) << records[i][1];
    }
  }
}

// A link planted at a picture's name, at the page's or at thumbs/ is
// replaced by the new file or folder; what it pointed at is never written.
TEST(SurveyE2E, APlantedLinkIsReplacedNotWrittenThrough) {
  Survey s;
  MakePreviousSurvey(s, 2);
  const fs::path folder = s.output() / "inspect";
  const fs::path victim = s.root() / "victim.txt";
  const fs::path victim_folder = s.root() / "victim-folder";
  s.WriteFile(victim, "keep me\n");
  fs::create_directories(victim_folder);
  s.WriteFile(victim_folder / "p0.jpg", "keep me too\n");
  for (const char* name : {"p0.jpg", "index.html", "survey.csv"}) {
    fs::remove(folder / name);
    fs::create_symlink(victim, folder / name);
  }
  fs::remove_all(folder / "thumbs");
  fs::create_directory_symlink(victim_folder, folder / "thumbs");
  const RunResult r = s.Run({}, kInspectExe);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(victim), "keep me\n");
  EXPECT_EQ(ReadFile(victim_folder / "p0.jpg"), "keep me too\n");
  EXPECT_EQ(fs::directory_iterator(victim_folder)->path().filename(), "p0.jpg");
  for (const char* name : {"p0.jpg", "index.html", "survey.csv", "thumbs"}) {
    EXPECT_FALSE(fs::is_symlink(folder / name)) << name;
  }
  EXPECT_TRUE(fs::is_directory(folder / "thumbs"));
  EXPECT_TRUE(fs::exists(folder / "thumbs" / "p1.jpg"));
  const std::vector<std::string> names = CsvNames(folder);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"p0", "p1"}));
}

// Interrupted or killed once its first picture is under way, the run leaves
// the previous survey as it was; the next run clears what it left.
TEST(SurveyE2E, InterruptedOrKilledPartWayLeavesThePreviousSurveyWhole) {
  int interrupted = 0;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(signal_number);
    Survey s;
    MakePreviousSurvey(s, 2);
    const fs::path folder = s.output() / "inspect";
    const auto before = Snapshot(folder);
    WritePhotos(s, 40, 2);
    const test::ChildProcess child = s.Start({"taskset", "-c", "0", kInspectExe});
    const pid_t pid = static_cast<pid_t>(child.id);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool stopped = false;
    while (!stopped && std::chrono::steady_clock::now() < deadline) {
      int temporaries = 0;
      Snapshot(folder, &temporaries);
      if (temporaries > 0) {
        ::kill(pid, signal_number);
        stopped = true;
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    }
    const RunResult r = s.Wait(child);
    ASSERT_TRUE(stopped) << "no temporary file was seen:\n" << r.err;
    if (r.exit_code == 0) continue;  // it finished before the signal arrived
    ++interrupted;
    EXPECT_EQ(r.exit_code, 128 + signal_number);
    EXPECT_EQ(Snapshot(folder), before);
    const RunResult again = s.Run({}, kInspectExe);
    ASSERT_EQ(again.exit_code, 0) << again.err;
    int temporaries = -1;
    EXPECT_EQ(CsvNames(folder).size(), 42u);
    Snapshot(folder, &temporaries);
    EXPECT_EQ(temporaries, 0);
  }
  EXPECT_GT(interrupted, 0) << "every run finished before its signal";
}

// A disk that fills during the run: the survey folder is a small file
// system of its own. Whatever the run manages, every file in the folder is
// whole: either the previous survey, byte for byte, or the new one.
TEST(SurveyE2E, AFullDiskLeavesEveryFileWhole) {
  if (!RunningAsRoot()) GTEST_SKIP() << "mounting a small file system needs root";
  Survey s;
  s.WriteImage(s.templates() / "t1.JPG", DrawCrossing({150, 60}, 4, 12, {20, 10}, 40, 99));
  WritePhotos(s, 2);
  const fs::path folder = s.output() / "inspect";
  fs::create_directories(folder);
  const std::string target = PathText(folder);
  if (std::system(
          ("mount -t tmpfs -o size=1m crosswalk-full-disk '" + target + "' 2>/dev/null").c_str()) !=
      0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { std::system(("umount '" + path + "'").c_str()); }
  } unmount{target};
  const RunResult first = s.Run({}, kInspectExe);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const auto before = Snapshot(folder);
  WritePhotos(s, 30, 2);
  const RunResult r = s.Run({}, kInspectExe);
  int temporaries = -1;
  const auto after = Snapshot(folder, &temporaries);
  EXPECT_EQ(temporaries, 0);
  if (r.exit_code != 0) {
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_EQ(after, before);
  } else {
    // The pictures that did not fit are warnings; the rows are all there.
    EXPECT_NE(r.err.find("cannot write the picture"), std::string::npos) << r.err;
    EXPECT_EQ(CsvNames(folder).size(), 32u);
    EXPECT_TRUE(nlohmann::json::accept(ReadFile(folder / "survey.geojson")));
    const std::string html = ReadFile(folder / "index.html");
    EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");
  }
  // The previous survey held at least 2 pictures, so the run must have
  // met the full disk.
  EXPECT_FALSE(r.err.find("No space left on device") == std::string::npos) << r.err;
}

#endif  // _WIN32

}  // namespace
}  // namespace cw::e2e
