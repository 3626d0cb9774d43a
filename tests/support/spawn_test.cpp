#include "support/spawn.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace cw::test {
namespace {

TEST(QuoteWindowsArgument, GivesTheArgumentBackThroughTheRuntimesParsing) {
  const struct {
    const char* arg;
    const char* quoted;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"C:\\dir\\file", "C:\\dir\\file"},
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"横断 歩道", "\"横断 歩道\""},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteWindowsArgument(c.arg), c.quoted) << c.arg;
}

TEST(Spawn, RunsInTheFolderAndGivesTheExitStatus) {
  TempFolder dir;
  SpawnRequest request;
  request.program = ProbePath();
  request.folder = dir.str();
  request.stdout_path = dir / "out.txt";
  request.stderr_path = dir / "err.txt";
  std::string error;
  // No argument: the probe's usage status.
  EXPECT_EQ(RunProgram(request, &error), 2) << error;
  // A relative name is taken in the folder the program runs in.
  request.args = {"lock", "made here 作成.txt"};
  EXPECT_EQ(RunProgram(request, &error), 0) << error;
  EXPECT_TRUE(std::filesystem::exists(U8(dir / "made here 作成.txt")));
  // A failure's words reach the standard error file.
  request.args = {"lock", "missing/lock.txt"};
  EXPECT_EQ(RunProgram(request, &error), 1) << error;
  EXPECT_FALSE(dir.Read("err.txt").empty());

  request.program = dir / "no such program";
  EXPECT_EQ(RunProgram(request, &error), -1);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace cw::test
