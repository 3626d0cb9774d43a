// What users feed the tool by mistake, run through the real executable: bad
// photographs and folders, bad configuration, a report that cannot be
// written. Whatever happens, every photograph measured gets exactly one whole
// line, in order, and a run that ends early says why in one line.
#include "e2e_util.h"
#include "report/report.h"
#include "scene_gen/scene.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>

namespace cw::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPreviousReport = "old => 横断歩道本数:  3本　摩耗率:  12.5%\n";

// A small photograph: vertical white stripes on dark grey.
cv::Mat Scene() {
  scene::PlainCrossing c;
  c.size = {120, 80};
  c.ground = cv::Scalar(60, 60, 60);
  c.origin = {10, 20};
  c.stripes = 5;
  c.stripe_width = 10;
  c.stripe_height = 40;
  c.paint = cv::Scalar(250, 250, 250);
  return scene::DrawPlainCrossing(c);
}

std::string Encode(const std::string& ext, const cv::Mat& image) {
  std::vector<unsigned char> bytes;
  cv::imencode(ext, image, bytes);
  return std::string(bytes.begin(), bytes.end());
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// A PNG whose header claims 100000 x 100000 pixels, with a valid checksum,
// so that the decoder refuses it for its size rather than for its checksum.
std::string HugePng() {
  std::string png = Encode(".png", Scene());
  auto put = [&png](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
  };
  put(16, 100000);
  put(20, 100000);
  std::uint32_t crc = 0xFFFFFFFFu;  // CRC-32 of "IHDR" and its 13 data bytes
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= static_cast<unsigned char>(png[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  put(29, crc ^ 0xFFFFFFFFu);
  return png;
}

// A JPEG whose frame header claims 65000 x 65000 pixels.
std::string HugeJpeg() {
  std::string jpeg = Encode(".jpg", Scene());
  for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF &&
        static_cast<unsigned char>(jpeg[i + 1]) == 0xC0) {
      jpeg[i + 5] = jpeg[i + 7] = static_cast<char>(0xFD);
      jpeg[i + 6] = jpeg[i + 8] = static_cast<char>(0xE8);
      break;
    }
  }
  return jpeg;
}

// A JPEG whose entropy-coded data is overwritten in the middle: libjpeg
// decodes it with a "Corrupt JPEG data" warning.
std::string CorruptJpeg() {
  cv::Mat noisy(240, 320, CV_8UC3);
  cv::randu(noisy, 0, 255);
  std::string jpeg = Encode(".jpg", noisy);
  for (std::size_t i = jpeg.size() / 2; i < jpeg.size() / 2 + 200; ++i) jpeg[i] = 0x55;
  return jpeg;
}

// The name as the report writes it: control characters become "?".
std::string ReportedName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return out;
}

std::string NameOfFile(const std::string& file) { return file.substr(0, file.rfind('.')); }

std::string ErrorLine(const std::string& file) {
  return ReportedName(NameOfFile(file)) + " => 横断歩道本数:ERROR本　摩耗率:ERROR ";
}

// A line of the report for this file: its error line or a success line.
bool IsLineFor(const std::string& line, const std::string& file) {
  if (line == ErrorLine(file)) return true;
  // The count right-aligned in 3 characters (never cut), "本　摩耗率:", the
  // rate field of exactly 6 characters, "%": the report's own layout.
  const std::optional<ReportLine> parsed = ParseReportLine(line);
  if (!parsed || parsed->error || parsed->name != ReportedName(NameOfFile(file))) return false;
  static const std::regex kRate("(100|[1-9]?[0-9])\\.[0-9]{1,2}");
  return parsed->rate == "0" || std::regex_match(parsed->rate, kRate);
}

// The photograph files of a folder as the program lists them: names ending
// in .JPG in any case, not starting with a dot, in directory order.
std::vector<std::string> ListedPhotos(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    std::string ext = name.size() >= 4 ? name.substr(name.size() - 4) : "";
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (name[0] != '.' && ext == ".jpg") files.push_back(name);
  }
  return files;
}

// Checks the report against the listing: one line per photograph, in order.
void ExpectOneLinePerPhoto(const Survey& s, const std::vector<std::string>& files) {
  const std::string report = s.ReadReport();
  ASSERT_TRUE(report.empty() || report.back() == '\n') << report;
  const std::vector<std::string> lines = Lines(report);
  ASSERT_EQ(lines.size(), files.size()) << report;
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(IsLineFor(lines[i], files[i])) << "line " << i << ": " << lines[i];
  }
}

std::vector<std::string> WarningsNaming(const std::string& err, const std::string& file) {
  std::vector<std::string> found;
  const std::string path = "../input/crosswalk/" + ReportedName(file);
  for (const std::string& line : Lines(err)) {
    if (line.find(path) != std::string::npos) found.push_back(line);
  }
  return found;
}

TEST(BadPhotographs, EachGetsItsErrorLineAndOneWarningAndTheBatchGoesOn) {
  if (kWindows)
    GTEST_SKIP() << "control characters in names, symbolic links and permissions are POSIX's";
  Survey s;
  const cv::Mat scene = Scene();
  s.WriteImage(s.templates() / "t.JPG", scene(cv::Rect(5, 15, 50, 50)).clone());
  const std::string jpeg = Encode(".jpg", scene);

  struct Photo {
    std::string file;
    std::string bytes;
    bool bad;  // cannot be read or decoded: ERROR line and one warning
    // damaged, but decoded as far as it goes: measured, with one warning
    bool damaged = false;
  };
  const std::vector<Photo> photos = {
      {"first.JPG", jpeg, false},
      {"zero.JPG", "", true},
      {"random.JPG", RandomBytes(5000, 1), true},
      {"half.JPG", jpeg.substr(0, jpeg.size() / 2), false, true},  // the rest grey, as imread
      {"corrupt.JPG", CorruptJpeg(), false, true},                 // libjpeg warns
      {"png.JPG", Encode(".png", scene), false},                   // decoded by its content
      {"half png.JPG", Encode(".png", scene).substr(0, 200), true},
      {"huge png.JPG", HugePng(), true},
      {"huge jpeg.JPG", HugeJpeg(), true},
      {"bad header.JPG", "BM" + RandomBytes(300, 2), true},    // a bitmap header OpenCV rejects
      {"netpbm.JPG", "P6\nzz\n" + RandomBytes(300, 3), true},  // so is this one
      {"with space.JPG", jpeg, false},
      {"横断歩道の写真.JPG", jpeg, false},
      {"a.b.c.jpg", jpeg, false},
      {"new\nline.JPG", jpeg, false},
      {"tab\there.JpG", jpeg, false},
      {"bad\nname.JPG", RandomBytes(100, 4), true},
      {"bell\a.JPG", "", true},
      {"last.JPG", jpeg, false},
  };
  for (const Photo& p : photos) s.WriteFile(s.photos() / p.file, p.bytes);
  fs::create_directories(s.photos() / "folder.JPG");
  fs::create_symlink(s.photos() / "first.JPG", s.photos() / "link.JPG");
  fs::create_symlink(s.photos() / "missing.JPG.orig", s.photos() / "dangling.JPG");
  s.WriteFile(s.photos() / "locked.JPG", jpeg);
  s.OpenToAll();
  fs::permissions(s.photos() / "locked.JPG", fs::perms::none);

  const std::vector<std::string> bad_extra = {"folder.JPG", "dangling.JPG", "locked.JPG"};
  const RunResult r = s.RunCommand(UnprivilegedCrosswalk());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("[crosswalk detected(time taken:"), std::string::npos) << r.out;

  const std::vector<std::string> listed = ListedPhotos(s.photos());
  ASSERT_EQ(listed.size(), photos.size() + 4);
  ExpectOneLinePerPhoto(s, listed);

  const std::vector<std::string> lines = Lines(s.ReadReport());
  std::size_t warnings = 0;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::string& file = listed[i];
    bool bad = std::find(bad_extra.begin(), bad_extra.end(), file) != bad_extra.end();
    bool damaged = false;
    for (const Photo& p : photos) {
      if (p.file == file) {
        bad = p.bad;
        damaged = p.damaged;
      }
    }
    const std::vector<std::string> named = WarningsNaming(r.err, file);
    if (bad) {
      EXPECT_EQ(lines[i], ErrorLine(file)) << file;
      EXPECT_EQ(named.size(), 1u) << file << ":\n" << r.err;
      warnings += named.size();
    } else if (damaged) {
      EXPECT_NE(lines[i], ErrorLine(file)) << file;
      EXPECT_EQ(named.size(), 1u) << file << ":\n" << r.err;
      warnings += named.size();
    } else {
      EXPECT_TRUE(named.empty()) << file << ":\n" << r.err;
    }
  }
  // Nothing else speaks: no decoder's own complaint, no line broken by a
  // name. Besides the warnings, standard error holds the three displays.
  for (const char* noise : {"libpng", "Corrupt JPEG", "imdecode_", "[ WARN", "[ERROR", "OpenCV("}) {
    EXPECT_EQ(r.err.find(noise), std::string::npos) << noise << " in:\n" << r.err;
  }
  EXPECT_EQ(Lines(r.err).size(), warnings + 3) << r.err;
}

TEST(BadPhotographs, AnUnreadableFileGetsItsErrorLineAsAnUnprivilegedUser) {
  if (kWindows) GTEST_SKIP() << "POSIX permissions";
  // The same as above for the one case root cannot show; run alone so that
  // the warning's wording is checked too.
  Survey s;
  s.WriteImage(s.templates() / "t.JPG", Scene()(cv::Rect(5, 15, 50, 50)).clone());
  s.WriteImage(s.photos() / "locked.JPG", Scene());
  s.OpenToAll();
  fs::permissions(s.photos() / "locked.JPG", fs::perms::none);
  const RunResult r = s.RunCommand(UnprivilegedCrosswalk());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(s.ReadReport(), ErrorLine("locked.JPG") + "\n");
  const std::vector<std::string> named = WarningsNaming(r.err, "locked.JPG");
  ASSERT_EQ(named.size(), 1u) << r.err;
  EXPECT_NE(named[0].find("permission denied"), std::string::npos) << named[0];
}

TEST(BadFolders, PhotographFolderThatIsAFileOrUnlistableGivesNoPhotographs) {
  for (int variant = 0; variant < 2; ++variant) {
    Survey s;
    s.WriteFile(s.report(), kPreviousReport);
    s.WriteImage(s.photos() / "a.JPG", Scene());
    s.OpenToAll();
    if (variant == 0) {
      fs::remove_all(s.photos());
      s.WriteFile(s.photos(), "not a folder");
      s.OpenToAll();
    } else {
      if (kWindows) continue;                               // a folder's permissions are POSIX's
      fs::permissions(s.photos(), fs::perms::owner_write);  // cannot be listed
    }
    const RunResult r = s.RunCommand(UnprivilegedCrosswalk());
    EXPECT_EQ(r.exit_code, 0) << variant << ": " << r.err;
    EXPECT_EQ(s.ReadReport(), "") << variant;
    EXPECT_NE(r.out.find("[crosswalk detected(time taken:"), std::string::npos) << r.out;
    // The warning says why no photograph was found.
    const std::string why =
        variant == 0 ? ": it is not a folder;" : ": the folder cannot be listed (";
    EXPECT_NE(r.err.find("warning: ../input/crosswalk/: no photograph to measure" + why),
              std::string::npos)
        << r.err;
  }
}

// ---------------------------------------------------------------------------
// Configuration.

std::string ConfigWith(const std::string& key, const std::string& value) {
  std::string text = "{";
  for (const char* k : {"gamma", "num_morpho_iter", "s_thresh", "dif_white_line",
                        "standard_white_width", "width_ratio", "standard_white"}) {
    static const std::vector<std::pair<std::string, std::string>> kDefaults = {
        {"gamma", "1.0"},          {"num_morpho_iter", "1"},        {"s_thresh", "80"},
        {"dif_white_line", "0.2"}, {"standard_white_width", "0.5"}, {"width_ratio", "0.7"},
        {"standard_white", "0.5"}};
    std::string v;
    for (const auto& d : kDefaults) {
      if (d.first == k) v = d.second;
    }
    if (k == key) v = value;
    if (text.size() > 1) text += ", ";
    text += "\"";
    text += k;
    text += "\": ";
    text += v;
  }
  return text + "}";
}

TEST(BadConfiguration, StartUpFailuresNameTheCauseAndLeaveThePreviousReport) {
  struct Case {
    const char* what;
    std::string text;
    const char* names;  // what the one message line must hold
  };
  const std::string good = ConfigWith("", "");
  const Case cases[] = {
      {"empty file", "", "not valid JSON"},
      {"only spaces", "  \n\t ", "not valid JSON"},
      {"null", "null", "must be a JSON object"},
      {"a string", "\"gamma\"", "must be a JSON object"},
      {"trailing text", good + " x", "not valid JSON"},
      {"two objects", good + good, "not valid JSON"},
      {"NaN is not JSON", ConfigWith("gamma", "NaN"), "not valid JSON"},
      {"Infinity is not JSON", ConfigWith("s_thresh", "-Infinity"), "not valid JSON"},
      {"a number too large for a double", ConfigWith("gamma", "1e400"), "gamma"},
      {"a negative one too", ConfigWith("standard_white", "-1e999"), "standard_white"},
      {"single quotes", "{'gamma': 1}", "not valid JSON"},
      {"comment", "// survey\n" + good, "not valid JSON"},
      {"bytes that are not text", "{\"caf\xE9\": 1}", "not valid JSON"},
      // Saved as another encoding than UTF-8: the message names it.
      {"UTF-16 text", std::string("\xFF\xFE{\0\"\0", 6),
       "the file is saved as UTF-16 with a byte-order mark; save it as UTF-8"},
      {"UTF-16 text without a byte-order mark", std::string("{\0\"\0g\0", 6),
       "the file is saved as UTF-16; save it as UTF-8"},
      {"Shift_JIS text", "{\"\x83\x81\x83\x82\": 1, " + good.substr(1),
       "the file is saved as Shift_JIS; save it as UTF-8"},
      {"keys nested one level down", "{\"values\": " + good + "}", "missing key \"gamma\""},
      {"duplicated key", ConfigWith("gamma", "1.0, \"gamma\": 2.0"), "gamma"},
  };
  for (const Case& c : cases) {
    Survey s;
    s.WriteFile(s.report(), kPreviousReport);
    s.WriteImage(s.photos() / "a.JPG", Scene());
    s.WriteConfig(c.text);
    const RunResult r = s.Run();
    EXPECT_EQ(r.exit_code, 1) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(s.ReadReport(), kPreviousReport) << c.what;
    const std::vector<std::string> err = Lines(r.err);
    if (err.size() != 1u) {
      ADD_FAILURE() << c.what << ": not one line:\n" << r.err;
      continue;
    }
    EXPECT_NE(err[0].find("../input/config.json"), std::string::npos) << c.what << ": " << err[0];
    EXPECT_NE(err[0].find(c.names), std::string::npos) << c.what << ": " << err[0];
  }
}

// A value that its use cannot take ends the run once the photographs are
// loaded, before the report is emptied: one message naming the key, and
// the previous report kept byte for byte. A value a stage can take
// measures every photograph.
TEST(BadConfiguration, ValuesTheirUseCannotTakeEndTheRunNamingTheKey) {
  enum Expect { kEnds, kMeasures };
  struct Case {
    const char* key;
    std::string value;
    Expect expect;
  };
  // kMeasures: odd but usable values; the batch measures every photograph.
  const Case cases[] = {
      {"gamma", "\"1.0\"", kEnds},
      {"gamma", "\"NaN\"", kEnds},
      {"gamma", "null", kEnds},
      {"gamma", "true", kEnds},
      {"gamma", "[1.0]", kEnds},
      {"gamma", "{\"value\": 1.0}", kEnds},
      {"gamma", "0", kEnds},
      {"gamma", "0.0", kEnds},
      {"gamma", "-0.0", kEnds},
      {"gamma", "1e-400", kEnds},  // reads as 0
      {"gamma", "-1", kEnds},
      {"gamma", "1e-300", kMeasures},
      {"gamma", "1e308", kMeasures},
      {"num_morpho_iter", "2.0", kEnds},
      {"num_morpho_iter", "2e0", kEnds},
      {"num_morpho_iter", "\"2\"", kEnds},
      {"num_morpho_iter", "{}", kEnds},
      {"num_morpho_iter", "-9223372036854775808", kMeasures},
      {"num_morpho_iter", "18446744073709551615", kMeasures},
      {"num_morpho_iter", "100000000000000000000", kEnds},  // beyond 64 bits: read as a real
      {"num_morpho_iter", "2147483648", kMeasures},
      {"s_thresh", "\"80\"", kEnds},
      {"s_thresh", "1e308", kMeasures},
      {"s_thresh", "-1e308", kMeasures},
      {"dif_white_line", "[]", kEnds},
      {"dif_white_line", "1e308", kMeasures},
      {"standard_white_width", "false", kEnds},
      {"standard_white_width", "-1e308", kMeasures},
      {"width_ratio", "1", kEnds},
      {"width_ratio", "1e308", kEnds},
      {"width_ratio", "\"0.7\"", kEnds},
      {"standard_white", "1e308", kMeasures},
      {"standard_white", "{\"a\": {\"b\": [1]}}", kEnds},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.key) + " = " + c.value;
    Survey s;
    s.WriteFile(s.report(), kPreviousReport);
    s.WriteImage(s.templates() / "t.JPG", Scene()(cv::Rect(5, 15, 50, 50)).clone());
    s.WriteImage(s.photos() / "a.JPG", Scene());
    s.WriteImage(s.photos() / "b.JPG", Scene());
    s.WriteConfig(ConfigWith(c.key, c.value));
    const RunResult r = s.Run();
    const std::vector<std::string> err = Lines(r.err);
    if (c.expect == kMeasures) {
      EXPECT_EQ(r.exit_code, 0) << what << ":\n" << r.err;
      ExpectOneLinePerPhoto(s, ListedPhotos(s.photos()));
      continue;
    }
    EXPECT_EQ(r.exit_code, 1) << what << ":\n" << r.err;
    EXPECT_EQ(s.ReadReport(), kPreviousReport) << what;
    EXPECT_EQ(r.out.find("[crosswalk detected"), std::string::npos) << what;
    EXPECT_NE(r.out.find("[crosswalk detecting and counting...]"), std::string::npos) << what;
    if (err.empty()) {
      ADD_FAILURE() << what << ": no message";
      continue;
    }
    EXPECT_NE(err.back().find(std::string("\"") + c.key + "\""), std::string::npos)
        << what << ": " << err.back();
    EXPECT_NE(err.back().find("../input/config.json"), std::string::npos)
        << what << ": " << err.back();
  }
}

// The values are checked only when there is a photograph to measure: a run
// over an empty folder uses none of them and ends as usual, with its empty
// report. A value no photograph's measurement would have reached (every
// photograph here ends at the stripe scan, before width_ratio is asked
// for) still ends the run, with the previous report kept.
TEST(BadConfiguration, ValuesAreCheckedOnlyWhenThereIsAPhotograph) {
  {
    Survey s;
    s.WriteFile(s.report(), kPreviousReport);
    s.WriteConfig(ConfigWith("gamma", "0"));
    const RunResult r = s.Run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(s.ReadReport(), "");
  }
  {
    Survey s;
    s.WriteFile(s.report(), kPreviousReport);
    s.WriteImage(s.templates() / "t.JPG", Scene()(cv::Rect(5, 15, 50, 50)).clone());
    s.WriteImage(s.photos() / "blank.JPG", cv::Mat(120, 160, CV_8UC3, cv::Scalar(90, 90, 90)));
    s.WriteConfig(ConfigWith("width_ratio", "1"));
    const RunResult r = s.Run();
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(s.ReadReport(), kPreviousReport);
    EXPECT_NE(r.err.find("crosswalk: error: ../input/config.json: \"width_ratio\" must be below 1, "
                         "found 1"),
              std::string::npos)
        << r.err;
  }
}

// ---------------------------------------------------------------------------
// A report that cannot be written.

// A run the report's writing ended: exit status 1, its last line on
// standard error names the report and `cause` (when given), and the
// batch's last message never came.
void ExpectEndedByTheReport(const RunResult& r, const std::string& cause, const std::string& what) {
  EXPECT_EQ(r.exit_code, 1) << what << ": " << r.err;
  const std::vector<std::string> err = Lines(r.err);
  ASSERT_FALSE(err.empty()) << what;
  EXPECT_NE(err.back().find("../output/results.txt"), std::string::npos)
      << what << ": " << err.back();
  if (!cause.empty()) {
    EXPECT_NE(err.back().find(cause), std::string::npos) << what << ": " << err.back();
  }
  EXPECT_EQ(r.out.find("[crosswalk detected"), std::string::npos) << what << ": " << r.out;
}

TEST(ReportFaults, AFullDiskEndsTheRunWithAClearMessage) {
  if (kWindows) GTEST_SKIP() << "no /dev/full on Windows";
  Survey s;
  s.WriteImage(s.templates() / "t.JPG", Scene()(cv::Rect(5, 15, 50, 50)).clone());
  s.WriteImage(s.photos() / "a.JPG", Scene());
  fs::create_symlink("/dev/full", s.report());
  ExpectEndedByTheReport(s.Run(), "No space left on device", "report on /dev/full");
}

TEST(ReportFaults, AReadOnlyOutputFolderEndsTheRunAndKeepsThePreviousReport) {
  if (kWindows)
    GTEST_SKIP()
        << "a folder's permissions are POSIX's (the read-only report has a test of its own)";
  Survey s;
  s.WriteImage(s.templates() / "t.JPG", Scene()(cv::Rect(5, 15, 50, 50)).clone());
  s.WriteImage(s.photos() / "a.JPG", Scene());
  s.OpenToAll();
  for (bool previous : {false, true}) {
    fs::permissions(s.output(), fs::perms::all);
    fs::remove(s.report());
    if (previous) {
      s.WriteFile(s.report(), kPreviousReport);
      fs::permissions(s.report(),
                      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    fs::permissions(s.output(), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    ExpectEndedByTheReport(s.RunCommand(UnprivilegedCrosswalk()), "Permission denied",
                           previous ? "a previous report" : "no previous report");
    EXPECT_EQ(s.ReadReport(), previous ? kPreviousReport : "");
    EXPECT_EQ(fs::exists(s.report()), previous);
  }
}

// A disk that fills up in the middle of a line: the file-size limit lets the
// write stop part way, as a full disk does. The part written is taken back.
// The limit's signal (SIGXFSZ) would end the program in the middle of the
// write, so the program must not let it: the test runs it both with the
// signal ignored beforehand and with the signal's default.
TEST(ReportFaults, ADiskFullInTheMiddleOfALineLeavesOnlyWholeLines) {
  if (kWindows) GTEST_SKIP() << "needs sh and prlimit";
  Survey s;
  s.WriteImage(s.templates() / "t.JPG", Scene()(cv::Rect(5, 15, 50, 50)).clone());
  const std::string jpeg = Encode(".jpg", Scene());
  for (int i = 0; i < 40; ++i)
    s.WriteFile(s.photos() / ("photo_" + std::to_string(i) + ".JPG"), jpeg);
  for (const char* signal_setup : {"trap '' XFSZ; ", ""}) {
    std::string command = signal_setup;
    command += "exec prlimit --fsize=1000 -- '";
    command += CrosswalkExe();
    command += "'";
    const RunResult r = s.RunCommand({"sh", "-c", command});
    const std::string what = *signal_setup != '\0' ? "SIGXFSZ ignored" : "SIGXFSZ default";
    ExpectEndedByTheReport(r, "", what);
    const std::string report = s.ReadReport();
    ASSERT_FALSE(report.empty()) << what;
    EXPECT_LE(report.size(), 1000u);
    EXPECT_EQ(report.back(), '\n') << what << ": half a line at the end:\n" << report;
    const std::vector<std::string> listed = ListedPhotos(s.photos());
    std::vector<std::string> lines = Lines(report);
    if (report.back() != '\n') lines.pop_back();
    ASSERT_LT(lines.size(), listed.size()) << what;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(IsLineFor(lines[i], listed[i])) << what << ": " << lines[i];
    }
  }
}

}  // namespace
}  // namespace cw::e2e
