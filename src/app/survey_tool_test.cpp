#include "app/survey_tool.h"

#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace cw {
namespace {

TEST(InspectFiles, PictureNamesAreTheReportsNamesMadeUnique) {
  std::set<std::string> used;
  const std::pair<const char*, const char*> cases[] = {
      {"a", "a.jpg"},       {"a", "a-2.jpg"},     {"a", "a-3.jpg"},
      {"t\tb", "t?b.jpg"},  {"t?b", "t?b-2.jpg"}, {"\xE6\xA8\xAA", "\xE6\xA8\xAA.jpg"},
      {"a-2", "a-2-2.jpg"},
  };
  for (const auto& [name, file] : cases) EXPECT_EQ(PictureFileName(name, &used), file) << name;
}

// A name too long for a file name with its ending is cut (never inside a
// character), and stays unique.
TEST(InspectFiles, PictureNamesTooLongAreCutAndStayUnique) {
  const std::size_t most = platform::LongestOutputName();
  std::set<std::string> used;
  const std::string ascii(most, 'x');
  std::string kanji;
  while (kanji.size() < most) kanji += "\xE6\xA8\xAA";  // 横
  for (const std::string& name : {ascii, ascii, ascii, kanji, kanji}) {
    const std::string file = PictureFileName(name, &used);
    EXPECT_LE(file.size(), most);
    EXPECT_EQ(file.substr(file.size() - 4), ".jpg");
    EXPECT_EQ(file.compare(0, 3, name, 0, 3), 0);
    if (name == kanji) {
      const std::size_t dash = file.find_first_of("-.");
      EXPECT_EQ(dash % 3, 0u) << file;  // whole characters only
    }
  }
  EXPECT_EQ(used.size(), 5u);
  // A name that fits with ".jpg" but not with "-2.jpg" keeps its full form
  // once.
  std::set<std::string> twice;
  const std::string fits(most - 4, 'y');
  EXPECT_EQ(PictureFileName(fits, &twice), fits + ".jpg");
  const std::string second = PictureFileName(fits, &twice);
  EXPECT_LE(second.size(), most);
  EXPECT_EQ(second.substr(second.size() - 6), "-2.jpg");
}

TEST(InspectArgs, NamesOptionsAndMistakes) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> names;
    int panel_width;
    bool help;
    bool error;
  };
  const Case cases[] = {
      {{}, {}, 800, false, false},
      {{"a", "b c"}, {"a", "b c"}, 800, false, false},
      {{"--help"}, {}, 800, true, false},
      {{"--panel-width", "400", "x"}, {"x"}, 400, false, false},
      {{"--panel-width=300"}, {}, 300, false, false},
      {{"--", "-odd", "--help"}, {"-odd", "--help"}, 800, false, false},
      {{"--panel-width"}, {}, 800, false, true},
      {{"--panel-width", "12"}, {}, 800, false, true},
      {{"--panel-width", "4e2"}, {}, 800, false, true},
      {{"-x"}, {}, 800, false, true},
  };
  for (const Case& c : cases) {
    const InspectOptions o = ParseInspectArgs(c.args);
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(o.error.empty(), !c.error) << o.error;
    if (c.error) continue;
    EXPECT_EQ(o.names, c.names);
    EXPECT_EQ(o.panel_width, c.panel_width);
    EXPECT_EQ(o.help, c.help);
  }
}

TEST(InspectChoice, NamedPhotographsInListingOrderAndUnknownNames) {
  std::vector<NamedImage> targets(4);
  targets[0].name = "b";
  targets[1].name = "tab\there";
  targets[2].name = "a";
  targets[3].name = "b";  // b.JPG and b.jpg
  const std::string folder = "../input/crosswalk/";
  EXPECT_EQ(ChoosePhotos(targets, {}, folder), (std::vector<std::size_t>{0, 1, 2, 3}));
  // Listing order, whatever the order of the names; a name given twice once.
  EXPECT_EQ(ChoosePhotos(targets, {"a", "b", "a"}, folder), (std::vector<std::size_t>{0, 2, 3}));
  // As the report writes the name, or as the file name gives it.
  EXPECT_EQ(ChoosePhotos(targets, {"tab?here"}, folder), (std::vector<std::size_t>{1}));
  EXPECT_EQ(ChoosePhotos(targets, {"tab\there"}, folder), (std::vector<std::size_t>{1}));
  try {
    ChoosePhotos(targets, {"a", "c\nd"}, folder);
    ADD_FAILURE() << "no UnknownPhotoError";
  } catch (const UnknownPhotoError& e) {
    EXPECT_EQ(std::string(e.what()), "no photograph named \"c?d\" in ../input/crosswalk/");
  }
}

}  // namespace
}  // namespace cw
