#include "platform/files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace cw::platform {
namespace {

using test::TempFolder;

TEST(IsPhotoFileName, TakesJpgInAnyCaseAndNothingElse) {
  const struct {
    const char* name;
    bool taken;
  } cases[] = {
      {"a.JPG", true},
      {"b.jpg", true},
      {"c.JpG", true},
      {"x.y.JPG", true},
      {"横断歩道.JPG", true},
      {"A~1.JPG", true},
      {".JPG", false},
      {".c.JPG", false},
      {"d.png", false},
      {"e.JPG.bak", false},
      {"JPG", false},
      {"aJPG", false},
      {"", false},
      {"a.JPEG", false},
      {"a.JPG ", false},
      {"a.jp", false},
      // Windows lists this one for the pattern "*.JPG" through its 8.3
      // short name "A~1.JPG"; it is not a photograph.
      {"a.JPGX", false},
      {"photo.JPG~", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPhotoFileName(c.name), c.taken) << c.name;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(ListPhotoFiles, TakesThePhotographsOfAFolder) {
  TempFolder dir;
  for (const char* name :
       {"a.JPG", "b.jpg", ".c.JPG", "d.png", "e.JPG.bak", "a.JPGX", "横断歩道.JPG", "x.y.Jpg"}) {
    dir.Write(name, "x");
  }
  const std::vector<std::string> want = Sorted({"a.JPG", "b.jpg", "x.y.Jpg", "横断歩道.JPG"});
  EXPECT_EQ(Sorted(ListPhotoFiles(dir.str())), want);
  EXPECT_EQ(Sorted(ListPhotoFiles(dir.str() + "/")), want);
}

TEST(ListPhotoFiles, MissingOrEmptyFolderGivesNone) {
  TempFolder dir;
  EXPECT_TRUE(ListPhotoFiles(dir.str()).empty());
  EXPECT_TRUE(ListPhotoFiles(dir / "missing").empty());
  EXPECT_TRUE(ListPhotoFiles(dir / "missing/").empty());
}

TEST(ReadRegularFile, ReadsAWholeFileByItsUnicodeName) {
  TempFolder dir;
  const std::string bytes("\xFF\xD8\x00\x01 body \r\n\x1A end", 17);
  dir.Write("横断歩道 写真.JPG", bytes);
  std::vector<std::uint8_t> got;
  FileProblem problem;
  ASSERT_TRUE(ReadRegularFile(dir / "横断歩道 写真.JPG", 1000, &got, &problem)) << problem.cause;
  EXPECT_EQ(std::string(got.begin(), got.end()), bytes);
  EXPECT_EQ(problem.kind, FileProblemKind::kNone);

  // Listed, then read by the listed name.
  const auto names = ListPhotoFiles(dir.str());
  ASSERT_EQ(names.size(), 1u);
  ASSERT_TRUE(ReadRegularFile(dir / names[0], 1000, &got, &problem)) << problem.cause;
  EXPECT_EQ(got.size(), bytes.size());
}

TEST(ListPhotoFiles, ANameTheSystemMadeIsListedAndReadIntact) {
  const std::string dir = CW_UNIX_NAMES_DIR;
  const auto names = ListPhotoFiles(dir);
  ASSERT_EQ(names, std::vector<std::string>{"横断歩道 写真.JPG"});
  std::vector<std::uint8_t> got;
  FileProblem problem;
  ASSERT_TRUE(ReadRegularFile(dir + "/" + names[0], 1000, &got, &problem)) << problem.cause;
  EXPECT_EQ(std::string(got.begin(), got.end()), "横断歩道 bytes\n");
}

TEST(ReadRegularFile, SizeLimit) {
  TempFolder dir;
  dir.Write("ten", "0123456789");
  dir.Write("empty", "");
  std::vector<std::uint8_t> got;
  FileProblem problem;
  EXPECT_TRUE(ReadRegularFile(dir / "ten", 10, &got, &problem));
  EXPECT_EQ(got.size(), 10u);
  EXPECT_FALSE(ReadRegularFile(dir / "ten", 9, &got, &problem));
  EXPECT_EQ(problem.kind, FileProblemKind::kTooLarge);
  EXPECT_EQ(problem.cause, "larger than 9 bytes");
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(ReadRegularFile(dir / "empty", 0, &got, &problem));
  EXPECT_TRUE(got.empty());
}

TEST(ReadRegularFile, RefusesWhatIsNoRegularFile) {
  TempFolder dir;
  std::filesystem::create_directory(test::U8(dir / "folder.JPG"));
  std::vector<std::uint8_t> got;
  FileProblem problem;
  EXPECT_FALSE(ReadRegularFile(dir / "folder.JPG", 1000, &got, &problem));
  EXPECT_EQ(problem.kind, FileProblemKind::kNotRegular);
  EXPECT_EQ(problem.cause, "not a regular file");

  EXPECT_FALSE(ReadRegularFile(dir / "missing.JPG", 1000, &got, &problem));
  EXPECT_EQ(problem.kind, FileProblemKind::kMissing);
  EXPECT_FALSE(ReadRegularFile(dir / "missing/a.JPG", 1000, &got, &problem));
  EXPECT_EQ(problem.kind, FileProblemKind::kMissing);
}

TEST(FolderExists, OnlyForFolders) {
  TempFolder dir;
  dir.Write("file", "x");
  std::filesystem::create_directory(test::U8(dir / "写真"));
  EXPECT_TRUE(FolderExists(dir.str()));
  EXPECT_TRUE(FolderExists(dir / "写真"));
  EXPECT_FALSE(FolderExists(dir / "file"));
  EXPECT_FALSE(FolderExists(dir / "missing"));
}

}  // namespace
}  // namespace cw::platform
