// The survey's files against the faults a user or a hostile tester can
// cause: each case names the fault, what the user sees (the exit status and
// the line on standard error) and the state of every survey file after it
// (the previous survey byte for byte, or a new one whose page, CSV,
// GeoJSON, rows file and pictures agree). Then two runs at once, many
// times, with no update lost; a run killed at any moment of its commit; and
// the big files inside a memory control group of 512 MiB.
#include "e2e_util.h"

#include "platform/memory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace cw::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The lines of standard error that are messages (warnings and errors), not
// the progress displays.
std::size_t Messages(const std::string& err) {
  std::size_t n = 0;
  for (const std::string& line : Lines(err)) {
    if (line.find("warning: ") != std::string::npos || line.find("error: ") != std::string::npos) {
      ++n;
    }
  }
  return n;
}

const std::string kInspectExe = CROSSWALK_INSPECT_EXE;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

using Files = std::map<std::string, std::string>;

void WritePhoto(const Survey& s, int i, int stripes) {
  s.WriteImage(s.photos() / ("p" + std::to_string(i) + ".JPG"),
               DrawCrossing({320, 200}, stripes, 14, {40, 70}, 50, i));
}

// Three photographs, their report and their survey.
void MakeSurvey(const Survey& s) {
  s.WriteImage(s.templates() / "t1.JPG", DrawCrossing({150, 60}, 4, 12, {20, 10}, 40, 99));
  for (int i = 0; i < 3; ++i) WritePhoto(s, i, 4 + i);
  ASSERT_EQ(s.Run().exit_code, 0);
  const RunResult r = s.Run({}, kInspectExe);
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// The CSV's rows by name: count and rate (names here hold no comma).
std::map<std::string, std::string> CsvFigures(const std::string& csv) {
  std::map<std::string, std::string> out;
  std::size_t start = csv.find("\r\n");
  while (start != std::string::npos && start + 2 < csv.size()) {
    const std::size_t end = csv.find("\r\n", start + 2);
    const std::vector<std::string> f = Fields(csv.substr(start + 2, end - start - 2), ',');
    out[f[0]] = f[2] + " " + f[3];
    start = end;
  }
  return out;
}

// The page, the CSV, the GeoJSON and the rows file tell one survey, and
// every row's picture is there.
void ExpectOneSurvey(const fs::path& folder) {
  const json rows = json::parse(ReadFile(folder / "survey-rows.json"));
  const std::map<std::string, std::string> csv = CsvFigures(ReadFile(folder / "survey.csv"));
  const json geo = json::parse(ReadFile(folder / "survey.geojson"));
  const std::string html = ReadFile(folder / "index.html");
  ASSERT_EQ(csv.size(), rows["rows"].size());
  for (const json& r : rows["rows"]) {
    const std::string name = r["name"];
    SCOPED_TRACE(name);
    ASSERT_EQ(csv.count(name), 1u);
    EXPECT_EQ(csv.at(name), r["count"].get<std::string>() + " " + r["rate"].get<std::string>());
    const std::size_t at = html.find(">" + name + "</a></td><td class=\"num count\"");
    ASSERT_NE(at, std::string::npos);
    const std::string cells = html.substr(at, html.find("</td>", at + 60) - at);
    EXPECT_NE(cells.find(">" + r["count"].get<std::string>()), std::string::npos) << cells;
    EXPECT_TRUE(fs::is_regular_file(folder / r["picture"].get<std::string>()));
  }
  EXPECT_EQ(geo["features"].size() <= rows["rows"].size(), true);
}

// The rows file with `edit` applied to its JSON.
void EditRows(const fs::path& folder, const std::function<void(json&)>& edit) {
  json doc = json::parse(ReadFile(folder / "survey-rows.json"));
  edit(doc);
  std::ofstream(folder / "survey-rows.json", std::ios::binary) << doc.dump(1);
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// What a NAME run answers to a rows file it cannot use: one line naming the
// file and the cause, telling the user to run without names.
struct RowsFault {
  const char* fault;
  std::function<void(const Survey&, const fs::path&)> cause_it;
  const char* seen;  // the part of the line that gives the cause
};

TEST(SurveyFaultsE2E, ARowsFileThatCannotBeUsedEndsANameRunAndKeepsEverything) {
  const auto field = [](const char* key, json value) {
    return [=](const Survey&, const fs::path& folder) {
      EditRows(folder, [&](json& doc) { doc["rows"][1][key] = value; });
    };
  };
  const RowsFault faults[] = {
      {"a field of another type", field("cw_num", "5"),
       "cannot be read (row 2: \"cw_num\" is not a number)"},
      {"a missing field",
       [](const Survey&, const fs::path& folder) {
         EditRows(folder, [](json& doc) { doc["rows"][0].erase("picture"); });
       },
       "cannot be read (row 1: \"picture\" is missing)"},
      {"invalid UTF-8",
       [](const Survey&, const fs::path& folder) {
         std::string text = ReadFile(folder / "survey-rows.json");
         text.replace(text.find("\"p1\""), 4, "\"p\xff\"");
         WriteBytes(folder / "survey-rows.json", text);
       },
       "cannot be read (not valid JSON"},
      {"truncated",
       [](const Survey&, const fs::path& folder) {
         const std::string text = ReadFile(folder / "survey-rows.json");
         WriteBytes(folder / "survey-rows.json", text.substr(0, text.size() - 40));
       },
       "cannot be read (not valid JSON"},
      {"empty",
       [](const Survey&, const fs::path& folder) { WriteBytes(folder / "survey-rows.json", ""); },
       "cannot be read (empty)"},
      {"a FIFO",
       [](const Survey&, const fs::path& folder) {
         fs::remove(folder / "survey-rows.json");
         ASSERT_EQ(::mkfifo(PathText(folder / "survey-rows.json").c_str(), 0600), 0);
       },
       "cannot be read (not a regular file"},
      {"over the size limit",
       [](const Survey&, const fs::path& folder) {
         fs::resize_file(folder / "survey-rows.json", 300 * kMiB);  // sparse
       },
       "cannot be read (larger than 32 MiB)"},
      {"nested too deeply",
       [](const Survey&, const fs::path& folder) {
         WriteBytes(folder / "survey-rows.json", "{\"rows\":" + std::string(100000, '['));
       },
       "cannot be read (nested deeper than 8)"},
      {"formula text in the count", field("count", "=HYPERLINK(\"http://x\",\"x\")"),
       "cannot be read (row 2: \"count\" is "},
      {"a rate of 1e308", field("wear", 1e308), "cannot be read (row 2: \"wear\" is out of range)"},
      {"a picture outside the folder", field("picture", "../../../../etc/passwd"),
       "cannot be read (row 2: \"picture\" is not a plain file name)"},
      {"a newer version",
       [](const Survey&, const fs::path& folder) {
         EditRows(folder, [](json& doc) { doc["version"] = 3000; });
       },
       "cannot be read (written by a newer crosswalk-inspect (version 3000))"},
      {"no rows file beside the page",
       [](const Survey&, const fs::path& folder) { fs::remove(folder / "survey-rows.json"); },
       "missing, so the survey's other rows cannot be kept"},
      {"other tuning values",
       [](const Survey& s, const fs::path&) {
         std::string config = DefaultConfig();
         const std::size_t at = config.find("\"gamma\"");
         config.replace(at, config.find(',', at) - at, "\"gamma\": 1.7");
         s.WriteConfig(config);
       },
       "the survey was measured with other tuning values (gamma "},
      {"other templates",
       [](const Survey& s, const fs::path&) {
         s.WriteImage(s.templates() / "t1.JPG", DrawCrossing({150, 60}, 5, 12, {20, 10}, 40, 98));
       },
       "the survey was measured with other templates"},
  };
  for (const RowsFault& f : faults) {
    SCOPED_TRACE(f.fault);
    Survey s;
    MakeSurvey(s);
    const fs::path folder = s.output() / "inspect";
    f.cause_it(s, folder);
    const Files before = Snapshot(folder);
    WritePhoto(s, 1, 7);  // p1 taken again
    const RunResult r = s.Run({"p1"}, kInspectExe);
    EXPECT_EQ(r.exit_code, 1);
    const std::string line = "crosswalk-inspect: error: ../output/inspect/survey-rows.json: ";
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(f.seen), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; run crosswalk-inspect without names to redraw every photograph\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Messages(r.err), 1u) << r.err;
    int temporaries = -1;
    EXPECT_EQ(Snapshot(folder, &temporaries), before);
    EXPECT_EQ(temporaries, 0);
    // The way out the line gives works: a run without names redraws all.
    if (fs::is_fifo(folder / "survey-rows.json")) fs::remove(folder / "survey-rows.json");
    const RunResult full = s.Run({}, kInspectExe);
    ASSERT_EQ(full.exit_code, 0) << full.err;
    ExpectOneSurvey(folder);
    EXPECT_EQ(CsvFigures(ReadFile(folder / "survey.csv")).size(), 3u);
  }
}

// The older rows file, without a version or the values it was measured
// with, its rows with flags and without a second reading, is read: a NAME
// run keeps its other rows (without a second reading).
TEST(SurveyFaultsE2E, AnOlderRowsFileIsRead) {
  Survey s;
  MakeSurvey(s);
  const fs::path folder = s.output() / "inspect";
  EditRows(folder, [](json& doc) {
    doc.erase("version");
    doc.erase("values");
    doc.erase("templates");
    for (json& row : doc["rows"]) {
      row.erase("second");
      row.erase("explanations");
      row["flags"] = json::array();
    }
  });
  WritePhoto(s, 1, 7);
  const RunResult r = s.Run({"p1"}, kInspectExe);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(CsvFigures(ReadFile(folder / "survey.csv")).size(), 3u);
  const json rows = json::parse(ReadFile(folder / "survey-rows.json"));
  EXPECT_EQ(rows["version"], 3);
  int without_second = 0;
  for (const json& row : rows["rows"]) {
    EXPECT_FALSE(row.contains("flags"));
    if (row["second"].contains("reason") && row["second"]["reason"] == "") ++without_second;
  }
  EXPECT_EQ(without_second, 2);  // the kept rows; p1 was read again
  ExpectOneSurvey(folder);
}

struct FolderFault {
  const char* fault;
  std::function<void(const Survey&, const fs::path&)> cause_it;
  std::vector<std::string> args;
  int exit_code;
  const char* seen;       // a part of standard error
  bool survey_kept;       // the previous survey byte for byte, else a new one
  const char* kept_file;  // a file of the user's that must still be there ("" for none)
};

// Faults of the folders and of commit, full runs.
TEST(SurveyFaultsE2E, FolderFaultsLeaveThePreviousSurveyOrTheNewOneNeverAMix) {
  const FolderFault faults[] = {
      {"a folder named index.html",
       [](const Survey&, const fs::path& folder) {
         fs::remove(folder / "index.html");
         fs::create_directory(folder / "index.html");
       },
       {},
       1,
       "../output/inspect/index.html: cannot replace the file: a folder has its name\n",
       true,
       ""},
      {"a rename refused part way (the map layer cannot be replaced)",
       [](const Survey&, const fs::path& folder) {
         ASSERT_EQ(std::system(("chattr +i '" + PathText(folder / "survey.geojson") + "'").c_str()),
                   0);
       },
       {},
       1,
       "../output/inspect/survey.geojson: cannot replace the file: ",
       true,
       ""},
      {"a photo folder misnamed",
       [](const Survey& s, const fs::path&) { fs::rename(s.photos(), s.input() / "crosswalks"); },
       {},
       0,
       "warning: ../output/inspect/: no photograph to draw, so the survey there was kept as it "
       "was\n",
       true,
       ""},
      {"an empty photo folder",
       [](const Survey& s, const fs::path&) {
         fs::remove_all(s.photos());
         fs::create_directories(s.photos());
       },
       {},
       0,
       "no photograph to draw, so the survey there was kept as it was",
       true,
       ""},
      {"a .jpeg-only photo folder",
       [](const Survey& s, const fs::path&) {
         for (int i = 0; i < 3; ++i) {
           fs::rename(s.photos() / ("p" + std::to_string(i) + ".JPG"),
                      s.photos() / ("p" + std::to_string(i) + ".jpeg"));
         }
       },
       {},
       0,
       "no photograph to draw, so the survey there was kept as it was",
       true,
       ""},
      {"a user's file named like a temporary",
       [](const Survey& s, const fs::path& folder) {
         s.WriteFile(folder / ".cw-new-notes.txt", "my notes\n");
         s.WriteFile(folder / "thumbs" / ".cw-new-1.tmp", "mine too\n");
       },
       {},
       0,
       "",
       false,
       ".cw-new-notes.txt"},
      {"another run holds the survey",
       [](const Survey&, const fs::path&) {},
       {"--hold"},
       1,
       "../output/inspect/: another crosswalk-inspect run is writing this survey; wait until it "
       "has finished, then start again\n",
       true,
       ""},
  };
  for (const FolderFault& f : faults) {
    SCOPED_TRACE(f.fault);
    Survey s;
    MakeSurvey(s);
    const fs::path folder = s.output() / "inspect";
    WritePhoto(s, 1, 7);
    f.cause_it(s, folder);
    const Files before = Snapshot(folder);
    // A lock held by another process: flock(1) holds it while a run starts.
    RunResult r;
    if (!f.args.empty() && f.args[0] == "--hold") {
      r = s.RunCommand({"flock", "-o", PathText(folder / ".cw-survey.lock"), kInspectExe});
    } else {
      r = s.Run(f.args, kInspectExe);
    }
    std::system(("chattr -i '" + PathText(folder / "survey.geojson") + "' 2>/dev/null").c_str());
    EXPECT_EQ(r.exit_code, f.exit_code) << r.err;
    EXPECT_NE(r.err.find(f.seen), std::string::npos) << r.err;
    int temporaries = -1;
    const Files after = Snapshot(folder, &temporaries);
    if (f.survey_kept) {
      EXPECT_EQ(after, before);
    } else {
      EXPECT_NE(after.at("survey-rows.json"), before.at("survey-rows.json"));
      ExpectOneSurvey(folder);
    }
    if (*f.kept_file != '\0') {
      EXPECT_EQ(ReadFile(folder / f.kept_file), "my notes\n");
      EXPECT_EQ(ReadFile(folder / "thumbs" / ".cw-new-1.tmp"), "mine too\n");
      EXPECT_EQ(temporaries, 2);
    } else {
      EXPECT_EQ(temporaries, 0);
    }
  }
}

// A run killed at a moment of its own, many times: after each kill the
// folder holds the previous survey, or the new one once the journal the
// run left is followed, as the next run does first; then the next run
// finishes it and the survey is whole.
TEST(SurveyFaultsE2E, AKillAtAnyMomentLeavesTheOldSurveyOrTheNew) {
  Survey s;
  MakeSurvey(s);
  const fs::path folder = s.output() / "inspect";
  const Files old_survey = Snapshot(folder);
  // The new survey, as a whole run makes it.
  for (int i = 0; i < 3; ++i) WritePhoto(s, i, 7 - i);
  fs::copy(folder, s.root() / "old", fs::copy_options::recursive);
  ASSERT_EQ(s.Run({}, kInspectExe).exit_code, 0);
  const Files new_survey = Snapshot(folder);
  ASSERT_NE(new_survey, old_survey);
  std::mt19937 random(7);
  int killed_in_commit = 0;
  for (int attempt = 0; attempt < 30; ++attempt) {
    SCOPED_TRACE(attempt);
    fs::remove_all(folder);
    fs::copy(s.root() / "old", folder, fs::copy_options::recursive);
    const test::ChildProcess child = s.Start({"taskset", "-c", "0", kInspectExe});
    // Wait for the first temporary (even tries) or for the journal (odd
    // tries: the renames are under way), then a moment more.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const auto seen = [&] {
      std::error_code ec;
      for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
           it.increment(ec)) {
        const std::string name = PathText(it->path().filename());
        if (name.rfind(".cw-new-", 0) == 0 &&
            (attempt % 2 == 0 || name.find(".commit") != std::string::npos)) {
          return true;
        }
      }
      return false;
    };
    while (!seen() && std::chrono::steady_clock::now() < deadline) {
    }
    std::this_thread::sleep_for(
        std::chrono::microseconds(attempt % 2 == 0 ? random() % 20000 : random() % 300));
    ::kill(static_cast<pid_t>(child.id), SIGKILL);
    s.Wait(child);
    Files now = Snapshot(folder);
    // Follow the journal, if one is left, as the next run will.
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = PathText(entry.path().filename());
      if (name.size() < 7 || name.substr(name.size() - 7) != ".commit") continue;
      ++killed_in_commit;
      const json journal = json::parse(ReadFile(entry.path()));
      for (const json& move : journal["moves"]) {
        const fs::path from = folder / move[0].get<std::string>();
        if (fs::exists(from)) now[move[1].get<std::string>()] = ReadFile(from);
      }
    }
    EXPECT_TRUE(now == old_survey || now == new_survey);
    const RunResult next = s.Run({"p0"}, kInspectExe);
    ASSERT_EQ(next.exit_code, 0) << next.err;
    ExpectOneSurvey(folder);
    int left = -1;
    Snapshot(folder, &left);
    EXPECT_EQ(left, 0);
  }
  std::printf("killed with a journal left in %d of 30 tries\n", killed_in_commit);
  EXPECT_GT(killed_in_commit, 0) << "no kill fell among the renames";
}

// Two runs at once on one folder, many times: each either writes its update
// or ends with the line that another run holds the survey; no update is
// ever lost, and the survey's files always agree.
TEST(SurveyFaultsE2E, TwoRunsAtOnceNeverLoseAnUpdate) {
  Survey s;
  MakeSurvey(s);
  const fs::path folder = s.output() / "inspect";
  fs::copy(folder, s.root() / "old", fs::copy_options::recursive);
  // The rows each run's photograph gives when measured alone.
  WritePhoto(s, 1, 7);
  WritePhoto(s, 2, 3);
  ASSERT_EQ(s.Run({}, kInspectExe).exit_code, 0);
  std::map<std::string, json> fresh;
  const json doc = json::parse(ReadFile(folder / "survey-rows.json"));
  for (const json& r : doc["rows"]) {
    fresh[r["name"]] = r;
  }
  const std::vector<std::vector<std::string>> pairs = {{"p1", "p2"}, {"", "p2"}, {"p1", ""}};
  int written = 0, refused = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::vector<std::string>& names = pairs[attempt % pairs.size()];
    SCOPED_TRACE(attempt);
    fs::remove_all(folder);
    fs::copy(s.root() / "old", folder, fs::copy_options::recursive);
    std::vector<test::ChildProcess> children;
    for (std::size_t k = 0; k < 2; ++k) {
      const std::string out = PathText(s.root() / ("out" + std::to_string(k)));
      children.push_back(
          s.Start({"sh", "-c", "exec \"$0\" $1 >\"$2\" 2>\"$2.err\"", kInspectExe, names[k], out}));
    }
    std::set<std::string> updated;
    for (std::size_t k = 0; k < 2; ++k) {
      const RunResult r = s.Wait(children[k]);
      const std::string err = ReadFile(s.root() / ("out" + std::to_string(k) + ".err"));
      if (r.exit_code == 0) {
        ++written;
        if (names[k].empty()) {
          updated.insert({"p0", "p1", "p2"});
        } else {
          updated.insert(names[k]);
        }
      } else {
        ++refused;
        EXPECT_EQ(r.exit_code, 1) << err;
        EXPECT_NE(err.find("another crosswalk-inspect run is writing this survey"),
                  std::string::npos)
            << err;
      }
    }
    ASSERT_FALSE(updated.empty()) << "both runs were refused";
    ExpectOneSurvey(folder);
    const json doc = json::parse(ReadFile(folder / "survey-rows.json"));
    for (const json& r : doc["rows"]) {
      if (updated.count(r["name"]) != 0) {
        EXPECT_EQ(r, fresh[r["name"]]) << "the update of " << r["name"] << " was lost";
      }
    }
  }
  std::printf("%d runs wrote their update, %d were refused\n", written, refused);
}

// counts.csv: what a person counts, and whatever else the file holds.
TEST(SurveyFaultsE2E, CountsAreStripesSeenAndBadFilesAreWarnings) {
  Survey s;
  MakeSurvey(s);
  const fs::path folder = s.output() / "inspect";
  // The stripes a person sees on every measured photograph but the last,
  // and the report's count (one more) on the last.
  std::vector<std::pair<std::string, int>> counts;
  const json doc = json::parse(ReadFile(folder / "survey-rows.json"));
  for (const json& r : doc["rows"]) {
    if (r["measured"].get<bool>()) counts.emplace_back(r["name"], r["cw_num"]);
  }
  const int measured = static_cast<int>(counts.size());
  ASSERT_GE(measured, 2);
  std::string seen;
  for (int i = 0; i < measured; ++i) {
    const int stripes = counts[i].second - (i + 1 < measured ? 1 : 0);
    seen += counts[i].first + "," + std::to_string(stripes) + "\n";
  }
  const std::string agree = "data-agree=\"" + std::to_string(measured - 1) + "\" data-counted=\"" +
                            std::to_string(measured) + "\"";
  struct Case {
    const char* fault;
    std::function<void(const fs::path&)> write;
    std::vector<std::string> seen;  // parts of standard error
    std::size_t warnings;           // lines on standard error
    const char* page;               // a part of the page ("" for none)
  } cases[] = {
      {"the stripes a person sees",
       [&](const fs::path& p) { WriteBytes(p, seen); },
       {},
       0,
       agree.c_str()},
      {"a million bad lines",
       [](const fs::path& p) {
         std::string text;
         for (int i = 0; i < 1000000; ++i) text += "x\n";
         WriteBytes(p, text);
       },
       {"counts.csv: line 1 skipped", "counts.csv: line 5 skipped",
        "counts.csv: 999995 more lines skipped"},
       6,
       ""},
      {"names given twice and names of no photograph",
       [&](const fs::path& p) {
         WriteBytes(p, "p0,3\np0,4\np1,5\np1,6\np1,7\nnobody,3\nnoone,4\n");
       },
       {"counts.csv: 2 names are given more than once (the first count is kept): \"p0\", \"p1\"",
        "counts.csv: 2 names match no photograph (left out): \"nobody\", \"noone\""},
       2,
       "data-counted=\"2\""},
      {"a FIFO",
       [](const fs::path& p) { ASSERT_EQ(::mkfifo(PathText(p).c_str(), 0600), 0); },
       {"warning: ../input/counts.csv: cannot be read (not a regular file",
        "the page shows no counts of yours"},
       1,
       ""},
      {"a folder",
       [](const fs::path& p) { fs::create_directory(p); },
       {"warning: ../input/counts.csv: cannot be read (not a regular file"},
       1,
       ""},
      {"over the size limit",
       [](const fs::path& p) {
         WriteBytes(p, "");
         fs::resize_file(p, 200 * kMiB);
       },
       {"warning: ../input/counts.csv: cannot be read (larger than 4 MiB)"},
       1,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const fs::path path = s.input() / "counts.csv";
    fs::remove_all(path);
    c.write(path);
    const RunResult r = s.Run({}, kInspectExe);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const std::string& part : c.seen) {
      EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err.substr(0, 2000);
    }
    EXPECT_EQ(Messages(r.err), c.warnings) << r.err.substr(0, 2000);
    if (*c.page != '\0') {
      EXPECT_NE(ReadFile(folder / "index.html").find(c.page), std::string::npos);
    }
    ExpectOneSurvey(folder);
  }
}

// The page says at its top when its figures are not the report's.
TEST(SurveyFaultsE2E, ThePageSaysWhenItsFiguresAreNotTheReports) {
  Survey s;
  MakeSurvey(s);
  const fs::path folder = s.output() / "inspect";
  EXPECT_EQ(ReadFile(folder / "index.html").find("id=\"report-check\""), std::string::npos);
  EXPECT_NE(ReadFile(folder / "index.html").find("本数と摩耗率は results.txt と同じ値です"),
            std::string::npos);
  // Another photograph measured by the survey only, the report left as it was.
  WritePhoto(s, 1, 7);
  ASSERT_EQ(s.Run({}, kInspectExe).exit_code, 0);
  const std::string html = ReadFile(folder / "index.html");
  const std::size_t check = html.find("<p id=\"report-check\" data-differing=\"1\">");
  ASSERT_NE(check, std::string::npos);
  EXPECT_LT(check, html.find("id=\"summary\""));
  EXPECT_EQ(html.find("本数と摩耗率は results.txt と同じ値です"), std::string::npos);
  // Without a report the page says it could not compare.
  fs::remove(s.report());
  ASSERT_EQ(s.Run({}, kInspectExe).exit_code, 0);
  EXPECT_NE(ReadFile(folder / "index.html").find("cannot be read, so this survey"),
            std::string::npos);
}

// A memory control group of its own, removed at the end (as the memory
// tests make theirs); the command line runs crosswalk-inspect inside it.
class MemoryGroup {
 public:
  explicit MemoryGroup(std::uint64_t limit) {
    if (::geteuid() != 0) return;
    const std::optional<CgroupOfProcess> own = ParseProcSelfCgroup(ReadFile("/proc/self/cgroup"));
    if (!own) return;
    const std::optional<CgroupMount> mount =
        ParseCgroupMount(ReadFile("/proc/self/mountinfo"), own->v2);
    if (!mount) return;
    const std::string name = "crosswalk-survey-e2e-" + std::to_string(::getpid());
    if (own->v2) {
      std::ofstream(fs::path(mount->mount_point) / "cgroup.subtree_control") << "+memory";
      folder_ = fs::path(mount->mount_point) / name;
    } else {
      const std::optional<std::string> own_folder = CgroupFolder(*mount, own->path);
      if (!own_folder) return;
      folder_ = fs::path(*own_folder) / name;
    }
    std::error_code ec;
    if (!fs::create_directory(folder_, ec)) {
      folder_.clear();
      return;
    }
    std::ofstream(folder_ / (own->v2 ? "memory.max" : "memory.limit_in_bytes"))
        << std::to_string(limit);
    if (own->v2 && fs::exists(folder_ / "memory.swap.max")) {
      std::ofstream(folder_ / "memory.swap.max") << "0";
    }
    procs_ = PathText(folder_ / "cgroup.procs");
  }
  ~MemoryGroup() {
    if (!folder_.empty()) ::rmdir(folder_.c_str());
  }
  bool ok() const { return !procs_.empty(); }
  std::vector<std::string> Command(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {
        "sh", "-c", "echo $$ > \"$1\" && shift 2 && exec \"$0\" \"$@\"", kInspectExe, procs_, "-"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

 private:
  fs::path folder_;
  std::string procs_;
};

// The big files inside 512 MiB: refused with their line, never killed.
TEST(SurveyFaultsE2E, BigFilesAreRefusedInside512MiB) {
  MemoryGroup group(512 * kMiB);
  if (!group.ok()) GTEST_SKIP() << "no memory control group can be made here";
  Survey s;
  MakeSurvey(s);
  const fs::path folder = s.output() / "inspect";
  struct Case {
    const char* fault;
    std::function<void()> cause_it;
    std::vector<std::string> args;
    int exit_code;
    const char* seen;
  } cases[] = {
      {"a deeply nested rows file of 20 MB",
       [&] { WriteBytes(folder / "survey-rows.json", "{\"rows\":" + std::string(20000000, '[')); },
       {"p1"},
       1,
       "survey-rows.json: cannot be read (nested deeper than 8)"},
      {"a rows file of 30 MB of tiny rows",
       [&] {
         std::string text = "{\"rows\":[";
         while (text.size() < 30 * kMiB) text += "{},";
         WriteBytes(folder / "survey-rows.json", text + "{}]}");
       },
       {"p1"},
       1,
       "survey-rows.json: cannot be read (row 1: \"source\" is missing)"},
      {"a rows file of 30 MB in one row's flags",
       [&] {
         std::string text = "{\"rows\":[{\"flags\":[";
         while (text.size() < 30 * kMiB) text += "0,";
         WriteBytes(folder / "survey-rows.json", text + "0]}]}");
       },
       {"p1"},
       1,
       "survey-rows.json: cannot be read (an object or a list holds too many entries)"},
      {"counts.csv of one 200 MB line",
       [&] {
         fs::remove(folder / "survey-rows.json");
         std::ofstream out(s.input() / "counts.csv", std::ios::binary);
         const std::string block(kMiB, 'x');
         for (int i = 0; i < 200; ++i) out << block;
       },
       {},
       0,
       "counts.csv: cannot be read (larger than 4 MiB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    c.cause_it();
    const RunResult r = s.RunCommand(group.Command(c.args));
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.seen), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace cw::e2e
