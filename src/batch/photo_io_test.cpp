#include "batch/photo_io.h"
#include "config/run_paths.h"

#include "decode/decode.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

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

// The warning for a photo folder that gives no photograph: why, and the
// first few skipped names in name order (a folder's with "/").
TEST_F(FolderTest, NoPhotographWarningSaysWhyAndNamesTheFirstSkipped) {
  const std::string tail = "; only .JPG files (any letter case) are measured";
  const std::string head = "warning: " + Folder() + ": no photograph to measure: ";
  EXPECT_EQ(NoPhotographWarning(Folder()), head + "the folder is empty" + tail);

  for (const char* name : {"b.jpeg", "a.png", ".hidden.JPG", "e.JPG.bak"}) Touch(name);
  fs::create_directories(dir_ / "sub");
  EXPECT_EQ(NoPhotographWarning(Folder()),
            head + "5 entries skipped (.hidden.JPG, a.png, b.jpeg, ...)" + tail);
  const SkippedEntries skipped = CountSkippedEntries(Folder(), 10);
  EXPECT_EQ(skipped.count, 5u);
  EXPECT_EQ(skipped.first,
            (std::vector<std::string>{".hidden.JPG", "a.png", "b.jpeg", "e.JPG.bak", "sub/"}));

  fs::remove_all(dir_);
  fs::create_directories(dir_);
  Touch("one.jpeg");
  EXPECT_EQ(NoPhotographWarning(Folder()), head + "1 entry skipped (one.jpeg)" + tail);

  const std::string missing = Folder() + "nosuch/";
  EXPECT_EQ(NoPhotographWarning(missing), "warning: " + missing +
                                              ": no photograph to measure: the folder does not "
                                              "exist" +
                                              tail);
  const std::string file = (dir_ / "one.jpeg").string() + "/";
  EXPECT_EQ(NoPhotographWarning(file),
            "warning: " + file + ": no photograph to measure: it is not a folder" + tail);
  // A name with a line break in it stays on one line.
  Touch("two\nlines.png");
  EXPECT_EQ(NoPhotographWarning(Folder()).find('\n'), std::string::npos);
}

TEST(NameOf, DropsFolderAndLastExtensionOnly) {
  EXPECT_EQ(NameOf("a.JPG"), "a");
  EXPECT_EQ(NameOf("b.jpg"), "b");
  EXPECT_EQ(NameOf("x.y.JPG"), "x.y");
  EXPECT_EQ(NameOf("../input/crosswalk/a.b.c.JPG"), "a.b.c");
  EXPECT_EQ(NameOf("名前 1.JPG"), "名前 1");
}

// A JPEG with an EXIF block whose orientation tag is `orientation`.
std::vector<std::uint8_t> JpegWithOrientation(const cv::Mat& image, int orientation) {
  std::vector<std::uint8_t> jpeg;
  cv::imencode(".jpg", image, jpeg, {cv::IMWRITE_JPEG_QUALITY, 95});
  const std::uint8_t app1[] = {
      0xFF, 0xE1,
      0x00, 0x22,  // APP1, length 34
      'E',  'x',
      'i',  'f',
      0x00, 0x00,  // Exif header
      'M',  'M',
      0x00, 0x2A,
      0x00, 0x00,
      0x00, 0x08,  // big-endian TIFF, IFD at 8
      0x00, 0x01,  // one entry
      0x01, 0x12,
      0x00, 0x03,
      0x00, 0x00,
      0x00, 0x01,  // Orientation, SHORT, count 1
      0x00, static_cast<std::uint8_t>(orientation),
      0x00, 0x00,
      0x00, 0x00,
      0x00, 0x00,  // no next IFD
  };
  jpeg.insert(jpeg.begin() + 2, std::begin(app1), std::end(app1));
  return jpeg;
}

// Read through this module and decoded, a file gives what imread gives.
TEST_F(FolderTest, ReadingAndDecodingMatchesImread) {
  cv::Mat image(24, 40, CV_8UC3, cv::Scalar(40, 40, 40));
  cv::rectangle(image, cv::Rect(0, 0, 10, 6), cv::Scalar(255, 255, 255), cv::FILLED);
  cv::rectangle(image, cv::Rect(30, 18, 10, 6), cv::Scalar(0, 0, 255), cv::FILLED);
  for (int orientation : {1, 6, 3, 8}) {
    const std::vector<std::uint8_t> jpeg = JpegWithOrientation(image, orientation);
    const fs::path path = dir_ / ("o" + std::to_string(orientation) + ".JPG");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()),
               static_cast<std::streamsize>(jpeg.size()));

    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ReadImageFile(path.string(), &bytes, &error)) << error;
    EXPECT_EQ(bytes, jpeg);
    const cv::Mat from_memory = DecodeImage(bytes).image;
    const cv::Mat from_file = cv::imread(path.string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(from_memory.empty());
    ASSERT_EQ(from_memory.size(), from_file.size()) << orientation;
    EXPECT_EQ(cv::norm(from_memory, from_file, cv::NORM_INF), 0.0) << orientation;
    const bool turned = orientation == 6 || orientation == 8;
    EXPECT_EQ(from_memory.cols, turned ? 24 : 40) << orientation;
  }
}

TEST_F(FolderTest, ReadingFailuresAreValues) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(ReadImageFile((dir_ / "missing.JPG").string(), &bytes, &error));
  EXPECT_EQ(error, "no such file");
  fs::create_directories(dir_ / "folder.JPG");
  EXPECT_FALSE(ReadImageFile((dir_ / "folder.JPG").string(), &bytes, &error));
  EXPECT_EQ(error, "not a regular file");
  // Larger than any photograph: refused from its size alone (a sparse file
  // takes no room on the disk).
  { std::ofstream(dir_ / "huge.JPG") << "x"; }
  fs::resize_file(dir_ / "huge.JPG", kMaxImageFileBytes + 1);
  EXPECT_FALSE(ReadImageFile((dir_ / "huge.JPG").string(), &bytes, &error));
  EXPECT_EQ(error, "larger than 1 GiB, more than any photograph");
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace cw
