// The second reading and the one system of marks, end to end: the bundled
// sample and a photograph of bare road measured by crosswalk, then inspected.
// The report is the same byte for byte before and after the inspection; the
// spreadsheet and the map layer carry the second reading's count and wear
// (numbers, empty or null with the reason's name where there is none); the
// page shows both readings and one kind of doubt, with no trace left of the
// former checking flags; a run on one name keeps the others' second
// readings.
#include "e2e_util.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace cw::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kInspectExe = CROSSWALK_INSPECT_EXE;

// A JPEG of bare road (nothing a second reading could count) carrying the
// EXIF segment of `donor`, a JPEG file, so that it has a position too.
std::string BareRoadWithExifOf(const std::string& donor) {
  cv::Mat road(1200, 1600, CV_8UC3, cv::Scalar(92, 96, 98));
  cv::Mat noise(road.size(), CV_8UC3);
  cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(6));
  road += noise;
  std::vector<std::uint8_t> bytes;
  cv::imencode(".jpg", road, bytes, {cv::IMWRITE_JPEG_QUALITY, 92});
  std::string out(bytes.begin(), bytes.end());
  // The donor's APP1 segment, right after its start-of-image marker.
  std::size_t at = 2;
  while (at + 4 <= donor.size() && static_cast<unsigned char>(donor[at]) == 0xFF) {
    const std::size_t length = (static_cast<unsigned char>(donor[at + 2]) << 8) |
                               static_cast<unsigned char>(donor[at + 3]);
    if (static_cast<unsigned char>(donor[at + 1]) == 0xE1) {
      out.insert(2, donor.substr(at, length + 2));
      break;
    }
    at += length + 2;
  }
  return out;
}

// The column of `name` in the CSV's header; -1 when there is none.
int Column(const std::vector<std::string>& header, const std::string& name) {
  for (std::size_t i = 0; i < header.size(); ++i)
    if (header[i] == name) return static_cast<int>(i);
  return -1;
}

class SecondReadingE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(s_.input());
    fs::copy(fs::path(CROSSWALK_SAMPLES_DIR) / "input", s_.input(), fs::copy_options::recursive);
    s_.WriteFile(s_.photos() / "bare_road.JPG",
                 BareRoadWithExifOf(ReadFile(s_.photos() / "crossing_01.JPG")));
  }
  Survey s_;
};

TEST_F(SecondReadingE2E, TheFilesCarryBothReadingsAndOneKindOfDoubt) {
  const RunResult run = s_.Run();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string report = ReadFile(s_.report());
  const RunResult inspect = s_.Run({}, kInspectExe);
  ASSERT_EQ(inspect.exit_code, 0) << inspect.err;
  // The report is untouched, byte for byte, and a second run of crosswalk
  // writes the same.
  EXPECT_EQ(ReadFile(s_.report()), report);
  ASSERT_EQ(s_.Run().exit_code, 0);
  EXPECT_EQ(ReadFile(s_.report()), report);

  const fs::path folder = s_.output() / "inspect";
  const auto records = SimpleCsv(ReadFile(folder / "survey.csv").substr(3));
  ASSERT_EQ(records.size(), Lines(ReadFile(s_.report())).size() + 1);
  const std::vector<std::string>& header = records[0];
  const int doubt = Column(header, "doubt");
  const int count = Column(header, "second_count");
  const int wear = Column(header, "second_wear_rate");
  const int reason = Column(header, "second_reason");
  ASSERT_GE(doubt, 0);
  ASSERT_GE(count, 0);
  ASSERT_GE(wear, 0);
  ASSERT_GE(reason, 0);
  EXPECT_EQ(Column(header, "flags"), -1);
  std::map<std::string, std::vector<std::string>> by_name;
  for (std::size_t i = 1; i < records.size(); ++i) {
    ASSERT_EQ(records[i].size(), header.size());
    by_name[records[i][0]] = records[i];
  }
  // Bare road: no second reading, its reason named.
  ASSERT_TRUE(by_name.count("bare_road"));
  const std::vector<std::string>& bare = by_name["bare_road"];
  EXPECT_EQ(bare[static_cast<std::size_t>(count)], "");
  EXPECT_EQ(bare[static_cast<std::size_t>(wear)], "");
  EXPECT_FALSE(bare[static_cast<std::size_t>(reason)].empty());
  // At least one of the sample's crossings has a second reading: a whole
  // count and a rate, no reason.
  int read = 0;
  for (const auto& [name, r] : by_name) {
    if (r[static_cast<std::size_t>(count)].empty()) {
      EXPECT_FALSE(r[static_cast<std::size_t>(reason)].empty()) << name;
      // A measured line without a second reading is doubted.
      if (r[2] != "ERROR") {
        EXPECT_FALSE(r[static_cast<std::size_t>(doubt)].empty()) << name;
      }
      continue;
    }
    ++read;
    EXPECT_EQ(r[static_cast<std::size_t>(reason)], "") << name;
    EXPECT_GE(std::stoi(r[static_cast<std::size_t>(count)]), 2) << name;
    const double w = std::stod(r[static_cast<std::size_t>(wear)]);
    EXPECT_GE(w, 0.0);
    EXPECT_LE(w, 100.0);
  }
  EXPECT_GT(read, 0);

  // The map layer: numbers, or null with the reason's name.
  const nlohmann::json geo = nlohmann::json::parse(ReadFile(folder / "survey.geojson"));
  ASSERT_EQ(geo["features"].size(), by_name.size());
  for (const nlohmann::json& feature : geo["features"]) {
    const nlohmann::json& p = feature["properties"];
    const std::vector<std::string>& r = by_name[p["name"].get<std::string>()];
    SCOPED_TRACE(p["name"].get<std::string>());
    EXPECT_FALSE(p.contains("flags"));
    if (r[static_cast<std::size_t>(count)].empty()) {
      EXPECT_TRUE(p["second_count"].is_null());
      EXPECT_TRUE(p["second_wear_rate"].is_null());
      EXPECT_EQ(p["second_reason"], r[static_cast<std::size_t>(reason)]);
    } else {
      ASSERT_TRUE(p["second_count"].is_number_integer());
      EXPECT_EQ(std::to_string(p["second_count"].get<int>()), r[static_cast<std::size_t>(count)]);
      ASSERT_TRUE(p["second_wear_rate"].is_number());
      EXPECT_DOUBLE_EQ(p["second_wear_rate"].get<double>(),
                       std::stod(r[static_cast<std::size_t>(wear)]));
      EXPECT_EQ(p["second_reason"], "");
    }
  }

  // The page: both readings, which is which, one kind of badge, one filter,
  // nothing left of the flags.
  const std::string html = ReadFile(folder / "index.html");
  for (const char* part : {"id=\"second-count-head\"", "id=\"second-wear-head\"",
                           "id=\"two-readings\"", "id=\"only-doubtful\""}) {
    EXPECT_NE(html.find(part), std::string::npos) << part;
  }
  EXPECT_NE(html.find("data-reason=\"" + bare[static_cast<std::size_t>(reason)] + "\""),
            std::string::npos);
  for (const char* gone : {"確認の印", "only-flagged", "flagged", "class=\"flags\""}) {
    EXPECT_EQ(html.find(gone), std::string::npos) << gone;
  }
  for (const fs::path& file : {folder / "survey.csv", folder / "survey.geojson"})
    EXPECT_EQ(ReadFile(file).find("確認の印"), std::string::npos) << file;
}

TEST_F(SecondReadingE2E, ARunOnOneNameKeepsTheOthersSecondReadings) {
  ASSERT_EQ(s_.Run().exit_code, 0);
  ASSERT_EQ(s_.Run({}, kInspectExe).exit_code, 0);
  const fs::path folder = s_.output() / "inspect";
  const std::string csv = ReadFile(folder / "survey.csv");
  const std::string geo = ReadFile(folder / "survey.geojson");
  ASSERT_EQ(s_.Run({"crossing_02"}, kInspectExe).exit_code, 0);
  // The same photographs measured again give the same rows; the others'
  // come from the rows file with their second readings.
  EXPECT_EQ(ReadFile(folder / "survey.csv"), csv);
  EXPECT_EQ(ReadFile(folder / "survey.geojson"), geo);
}

}  // namespace
}  // namespace cw::e2e
