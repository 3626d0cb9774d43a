// The survey page in a real browser: the bundled sample is measured, its
// page is loaded headless from the file system with a test script appended
// that reads the table, sorts by wear and turns the doubt filter on, and
// writes what it saw into the page; the dumped page must hold every report
// line's figures, the worst wear first after sorting and only doubtful rows
// behind the filter. A screenshot of the page must not be blank. The page
// opens in Japanese for a Japanese browser and in English for another, with
// no U+FFFD anywhere and the study table on its own lines; the switch turns
// every heading to the other language.
//
// Needs Debian's chromium (scripts/install-deps.sh installs it); runs under
// its own ctest label, "browser".
#include "e2e_util.h"
#include "survey/study_figures.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace cw::e2e {
namespace {

namespace fs = std::filesystem;

// Reads the page and writes its findings as lines "key<TAB>value" into a
// <pre id="test-out">.
const char* const kTestScript = R"(<script>
(function(){
  var out=[];
  var table=document.getElementById('rows');
  function rows(){return Array.prototype.slice.call(table.tBodies[0].rows);}
  function cell(r,c){return r.querySelector('td.'+c).textContent.trim();}
  rows().forEach(function(r){out.push('row\t'+cell(r,'name')+'\t'+cell(r,'count')+'\t'+cell(r,'rate'));});
  document.getElementById('wear-head').click();
  var sorted=rows();
  out.push('first\t'+cell(sorted[0],'name'));
  var ok=true;
  for(var i=1;i<sorted.length;i++){
    var a=parseFloat(sorted[i-1].querySelector('td.rate').getAttribute('data-v'));
    var b=parseFloat(sorted[i].querySelector('td.rate').getAttribute('data-v'));
    if(!isNaN(b)&&(isNaN(a)||a<b))ok=false;
  }
  out.push('descending\t'+ok);
  var box=document.getElementById('only-doubtful');
  box.checked=true;box.dispatchEvent(new Event('change'));
  var shown=0,shownUndoubtful=0,doubtful=0;
  rows().forEach(function(r){
    var visible=getComputedStyle(r).display!=='none';
    if(visible)shown++;
    if(visible&&r.classList.contains('undoubtful'))shownUndoubtful++;
    if(r.classList.contains('doubtful'))doubtful++;
  });
  out.push('shown\t'+shown);out.push('doubtful\t'+doubtful);out.push('shown-undoubtful\t'+shownUndoubtful);
  box.checked=false;box.dispatchEvent(new Event('change'));
  var pre=document.createElement('pre');pre.id='test-out';pre.textContent='\n'+out.join('\n')+'\n';
  document.body.appendChild(pre);
})();
</script>
)";

std::string Chromium() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

std::vector<std::string> ChromiumArgs(const fs::path& profile, const std::string& lang = "ja-JP") {
  std::vector<std::string> args = {Chromium(),
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--hide-scrollbars",
                                   "--virtual-time-budget=5000",
                                   "--accept-lang=" + lang,
                                   "--user-data-dir=" + profile.string()};
  if (RunningAsRoot()) args.push_back("--no-sandbox");
  return args;
}

// The bundled sample measured and inspected in `s`, and its page with
// `script` added at the end of its body, beside the pictures so that its
// links resolve. Returns the page's file:// URL; empty, with a failure, when
// a step went wrong.
std::string SamplePageWith(const Survey& s, const char* script) {
  fs::remove_all(s.input());
  fs::copy(fs::path(CROSSWALK_SAMPLES_DIR) / "input", s.input(), fs::copy_options::recursive);
  const RunResult run = s.Run();
  const RunResult inspect = s.Run({}, CROSSWALK_INSPECT_EXE);
  const fs::path folder = s.output() / "inspect";
  std::string page = ReadFile(folder / "index.html");
  const std::size_t end = page.rfind("</body>");
  if (run.exit_code != 0 || inspect.exit_code != 0 || end == std::string::npos) {
    ADD_FAILURE() << "the sample's page was not made: " << run.err << inspect.err;
    return "";
  }
  page.insert(end, script);
  s.WriteFile(folder / "index-test.html", page);
  return "file://" + fs::absolute(folder / "index-test.html").string();
}

TEST(SurveyPageInBrowser, TheSamplesPageShowsSortsAndFilters) {
  if (Chromium().empty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh)";
  Survey s;
  const std::string url = SamplePageWith(s, kTestScript);
  ASSERT_FALSE(url.empty());
  const std::vector<std::string> report = Lines(s.ReadReport());
  const fs::path folder = s.output() / "inspect";

  std::vector<std::string> dump = ChromiumArgs(s.root() / "profile");
  dump.push_back("--dump-dom");
  dump.push_back(url);
  const RunResult dom = s.RunCommand(dump);
  ASSERT_EQ(dom.exit_code, 0) << dom.err;

  std::vector<ReportFigures> rows;
  std::map<std::string, std::string> seen;
  for (const std::string& line : Lines(dom.out)) {
    const std::vector<std::string> fields = Fields(line, '\t');
    if (fields[0] == "row" && fields.size() == 4) {
      rows.push_back({fields[1], fields[2], fields[3]});
    } else if (fields.size() == 2) {
      seen[fields[0]] = fields[1];
    }
  }
  // Every report line has its row, in report order, with the same figures.
  ASSERT_EQ(rows.size(), report.size()) << dom.out.substr(0, 2000);
  std::string worst;
  double worst_rate = -1.0;
  for (std::size_t i = 0; i < report.size(); ++i) {
    const ReportFigures expected = FiguresOf(report[i]);
    ASSERT_FALSE(expected.name.empty()) << report[i];
    EXPECT_EQ(rows[i], expected) << report[i];
    if (expected.rate != "ERROR" && std::stod(expected.rate) > worst_rate) {
      worst_rate = std::stod(expected.rate);
      worst = expected.name;
    }
  }
  // Sorting by wear puts the worst first.
  EXPECT_EQ(seen["first"], worst);
  EXPECT_EQ(seen["descending"], "true");
  // The filter shows the doubtful rows only.
  ASSERT_FALSE(seen["doubtful"].empty());
  EXPECT_EQ(seen["shown"], seen["doubtful"]);
  EXPECT_EQ(seen["shown-undoubtful"], "0");
  EXPECT_GT(std::stoi(seen["doubtful"]), 0) << "the sample should show the filter at work";
  EXPECT_LT(std::stoi(seen["doubtful"]), static_cast<int>(report.size()));

  // A screenshot of the page as it opens is not blank.
  const fs::path shot = s.root() / "page.png";
  std::vector<std::string> screenshot = ChromiumArgs(s.root() / "profile");
  screenshot.push_back("--window-size=1280,1400");
  screenshot.push_back("--screenshot=" + shot.string());
  screenshot.push_back("file://" + fs::absolute(folder / "index.html").string());
  const RunResult png = s.RunCommand(screenshot);
  ASSERT_EQ(png.exit_code, 0) << png.err;
  const cv::Mat image = cv::imread(shot.string(), cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(image.empty());
  cv::Scalar mean, stddev;
  cv::meanStdDev(image, mean, stddev);
  EXPECT_GT(stddev[0], 10.0) << "the screenshot is nearly uniform";
  // Kept for a look when the test runs by hand.
  if (const char* keep = std::getenv("CROSSWALK_KEEP_SCREENSHOT"))
    fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
}

// Reads the visible headings, looks for U+FFFD and the study table's lines,
// presses the language switch and reads the headings again.
const char* const kLanguageScript = R"(<script>
(function(){
  var out=[];
  function headings(tag){
    out.push(tag+'\tlang\t'+document.documentElement.getAttribute('data-lang')+'\t'+document.documentElement.lang);
    out.push(tag+'\ttitle\t'+document.title);
    var hs=document.querySelectorAll('h1,h2,th');
    for(var i=0;i<hs.length;i++)out.push(tag+'\theading\t'+hs[i].innerText.trim());
    out.push(tag+'\tfffd\t'+(document.body.innerText.indexOf('\uFFFD')>=0));
    var pres=document.querySelectorAll('.help pre');
    for(var j=0;j<pres.length;j++){
      if(getComputedStyle(pres[j]).display!=='none')out.push(tag+'\tstudy-lines\t'+pres[j].innerText.trim().split('\n').length);
    }
    var gps=document.querySelectorAll('#gps text');
    for(var k=0;k<gps.length;k++){
      if(getComputedStyle(gps[k]).display!=='none'&&/[a-z\u3040-\u9fff]/.test(gps[k].textContent))out.push(tag+'\tgps\t'+gps[k].textContent);
    }
  }
  headings('first');
  document.getElementById('lang-switch').click();
  headings('switched');
  var pre=document.createElement('pre');pre.id='test-out';pre.textContent='\n'+out.join('\n')+'\n';
  document.body.appendChild(pre);
})();
</script>
)";

// True when the text holds a kana or kanji.
bool HasJapanese(const std::string& text) {
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0xE3 && c <= 0xE9) return true;  // U+3000 to U+9FFF
  }
  return false;
}

TEST(SurveyPageInBrowser, JapaneseFirstForAJapaneseBrowserAndTheSwitchGivesEnglish) {
  if (Chromium().empty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh)";
  Survey s;
  const std::string url = SamplePageWith(s, kLanguageScript);
  ASSERT_FALSE(url.empty());

  struct Case {
    const char* browser;
    const char* first;
    const char* switched;
  };
  for (const Case& c : {Case{"ja-JP", "ja", "en"}, Case{"en-US", "en", "ja"}}) {
    SCOPED_TRACE(c.browser);
    std::vector<std::string> dump =
        ChromiumArgs(s.root() / (std::string("profile-") + c.browser), c.browser);
    dump.push_back("--dump-dom");
    dump.push_back(url);
    const RunResult dom = s.RunCommand(dump);
    ASSERT_EQ(dom.exit_code, 0) << dom.err;
    std::map<std::string, std::vector<std::string>> seen;  // "tag key" -> values
    for (const std::string& line : Lines(dom.out)) {
      const std::vector<std::string> fields = Fields(line, '\t');
      if (fields.size() >= 3) {
        std::string value = fields[2];
        for (std::size_t i = 3; i < fields.size(); ++i) value += "\t" + fields[i];
        seen[fields[0] + " " + fields[1]].push_back(value);
      }
    }
    for (const std::string tag : {"first", "switched"}) {
      SCOPED_TRACE(tag);
      const std::string lang = tag == "first" ? c.first : c.switched;
      ASSERT_EQ(seen[tag + " lang"].size(), 1u) << dom.out.substr(0, 3000);
      EXPECT_EQ(seen[tag + " lang"][0], lang + "\t" + lang);
      EXPECT_EQ(seen[tag + " fffd"], std::vector<std::string>{"false"});
      // Every heading and column head in the language shown, and only it.
      const std::vector<std::string>& heads = seen[tag + " heading"];
      ASSERT_GE(heads.size(), 10u);
      for (const std::string& h : heads) {
        if (lang == "ja") {
          EXPECT_TRUE(HasJapanese(h)) << h;
        } else {
          EXPECT_FALSE(HasJapanese(h)) << h;
        }
      }
      EXPECT_EQ(HasJapanese(seen[tag + " title"].at(0)), lang == "ja");
      // One study table, on its lines.
      const std::string table = lang == "ja" ? survey::kStudyTableJa : survey::kStudyTable;
      EXPECT_EQ(seen[tag + " study-lines"], std::vector<std::string>{std::to_string(
                                                std::count(table.begin(), table.end(), '\n') + 1)});
      // The GPS panel's axis names.
      const std::vector<std::string>& gps = seen[tag + " gps"];
      EXPECT_EQ(gps.size(), 2u);
      for (const std::string& g : gps) EXPECT_EQ(HasJapanese(g), lang == "ja") << g;
    }
    const std::vector<std::string> ja_heads =
        seen[std::string(c.first) == "ja" ? "first heading" : "switched heading"];
    EXPECT_NE(std::find(ja_heads.begin(), ja_heads.end(), "横断歩道の摩耗調査"), ja_heads.end());
  }
}

}  // namespace
}  // namespace cw::e2e
