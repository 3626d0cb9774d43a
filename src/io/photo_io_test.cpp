#include "io/photo_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace cw {
namespace {

namespace fs = std::filesystem;

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string leaf = "cw_folder_test_";
    leaf += ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::temp_directory_path() / leaf;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
  std::string Folder() const { return dir_.string() + "/"; }
  fs::path dir_;
};

TEST_F(FolderTest, ListingTakesJpgInAnyCaseButNotDotFiles) {
  for (const char* name : {"a.JPG", "b.jpg", ".c.JPG", "d.png", "e.JPG.bak", "x.y.JPG", "m.JpG"}) {
    Touch(name);
  }
  fs::create_directories(dir_ / "sub.JPG");
  std::vector<std::string> got = ListPhotoFiles(Folder());
  // The listing keeps the directory's own order; compare as sets here.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"a.JPG", "b.jpg", "m.JpG", "sub.JPG", "x.y.JPG"}));
}

TEST_F(FolderTest, ListingKeepsDirectoryOrder) {
  for (int i = 0; i < 20; ++i) {
    std::string name = std::to_string(i);
    name += ".JPG";
    Touch(name);
  }
  std::vector<std::string> expected;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    expected.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(ListPhotoFiles(Folder()), expected);
}

TEST(Listing, MissingFolderGivesNothing) {
  EXPECT_TRUE(ListPhotoFiles("/nonexistent/folder/").empty());
}

TEST(NameOf, DropsFolderAndLastExtensionOnly) {
  EXPECT_EQ(NameOf("a.JPG"), "a");
  EXPECT_EQ(NameOf("b.jpg"), "b");
  EXPECT_EQ(NameOf("x.y.JPG"), "x.y");
  EXPECT_EQ(NameOf("../input/crosswalk/a.b.c.JPG"), "a.b.c");
  EXPECT_EQ(NameOf("名前 1.JPG"), "名前 1");
}

}  // namespace
}  // namespace cw
