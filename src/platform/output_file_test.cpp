#include "platform/output_file.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace cw::platform {
namespace {

using test::TempFolder;
using test::U8;

TEST(OutputFile, ANewFileIsWrittenWholeAndNeverOverAnExistingName) {
  TempFolder dir;
  std::string cause;
  ASSERT_TRUE(WriteNewFile(dir / "new", "横断歩道\n", &cause)) << cause;
  EXPECT_EQ(dir.Read("new"), "横断歩道\n");
  // An existing file is refused and kept.
  EXPECT_FALSE(WriteNewFile(dir / "new", "other", &cause));
  EXPECT_FALSE(cause.empty());
  EXPECT_EQ(dir.Read("new"), "横断歩道\n");
  // A missing folder is a failure with its cause.
  EXPECT_FALSE(WriteNewFile(dir / "missing/new", "x", &cause));
  EXPECT_FALSE(cause.empty());
}

TEST(OutputFile, ReplacingPutsTheNewFileInPlace) {
  TempFolder dir;
  dir.Write("old", "old");
  std::string cause;
  ASSERT_TRUE(WriteNewFile(dir / "tmp", "new", &cause)) << cause;
  ASSERT_TRUE(MoveIntoPlace(dir / "tmp", dir / "old", &cause)) << cause;
  EXPECT_EQ(dir.Read("old"), "new");
  EXPECT_FALSE(std::filesystem::exists(U8(dir / "tmp")));
  EXPECT_FALSE(MoveIntoPlace(dir / "tmp", dir / "old", &cause));
  EXPECT_GT(LongestOutputName(), 100u);
  EXPECT_LE(LongestOutputName(), 255u);
}

#ifndef _WIN32
// A link at the name is neither followed when creating nor when replacing:
// what it points at is never written.
TEST(OutputFile, ALinkIsReplacedNotWrittenThrough) {
  TempFolder dir;
  dir.Write("target", "keep");
  std::filesystem::create_symlink(U8(dir / "target"), U8(dir / "link"));
  std::string cause;
  EXPECT_FALSE(WriteNewFile(dir / "link", "x", &cause));
  EXPECT_EQ(dir.Read("target"), "keep");
  ASSERT_TRUE(WriteNewFile(dir / "tmp", "new", &cause)) << cause;
  ASSERT_TRUE(MoveIntoPlace(dir / "tmp", dir / "link", &cause)) << cause;
  EXPECT_FALSE(std::filesystem::is_symlink(U8(dir / "link")));
  EXPECT_EQ(dir.Read("link"), "new");
  EXPECT_EQ(dir.Read("target"), "keep");

  // A link to a folder, or a file, at a folder's name is replaced by a real
  // folder; a real folder is kept with what it holds.
  std::filesystem::create_directory(U8(dir / "elsewhere"));
  dir.Write("elsewhere/x", "keep");
  std::filesystem::create_directory_symlink(U8(dir / "elsewhere"), U8(dir / "thumbs"));
  ASSERT_TRUE(MakeRealFolder(dir / "thumbs", &cause)) << cause;
  EXPECT_FALSE(std::filesystem::is_symlink(U8(dir / "thumbs")));
  EXPECT_TRUE(std::filesystem::is_directory(U8(dir / "thumbs")));
  EXPECT_EQ(dir.Read("elsewhere/x"), "keep");
  dir.Write("thumbs/y", "y");
  ASSERT_TRUE(MakeRealFolder(dir / "thumbs", &cause)) << cause;
  EXPECT_EQ(dir.Read("thumbs/y"), "y");
  dir.Write("plain", "p");
  ASSERT_TRUE(MakeRealFolder(dir / "plain", &cause)) << cause;
  EXPECT_TRUE(std::filesystem::is_directory(U8(dir / "plain")));
}

// A stop asked for while the files are put in place takes effect after.
TEST(OutputFileDeathTest, AStopWaitsForTheEndOfTheDeferral) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          {
            const DeferredStops hold;
            ::raise(signal_number);
            std::fputs("still here\n", stderr);
          }
          std::fputs("not here\n", stderr);
          std::exit(0);
        },
        testing::KilledBySignal(signal_number), "^still here\n$");
  }
}
#endif

}  // namespace
}  // namespace cw::platform
