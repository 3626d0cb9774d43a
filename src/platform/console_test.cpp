#include "platform/console.h"

#include "platform/report_file.h"
#include "support/spawn.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace cw::platform {
namespace {

using test::RunProgram;
using test::SpawnRequest;

TEST(Console, ARedirectedStreamGetsTheTextInTheAnsiCodePage) {
  test::TempFolder dir;
  SpawnRequest request;
  request.program = test::ProbePath();
  request.args = {"say", "12枚 done"};
  request.stdout_path = dir / "out.txt";
  request.stderr_path = dir / "err.txt";
  std::string error;
  ASSERT_EQ(RunProgram(request, &error), 0) << error;
  // UTF-8 on Linux; on Windows "\x96\x87" under code page 932, "?" under 1252.
  std::string want;
  ConvertFromUtf8(AnsiCodePage(), "12枚 done", &want);
  EXPECT_EQ(dir.Read("out.txt"), want);
  EXPECT_EQ(dir.Read("err.txt"), want);
  if (AnsiCodePage() == 932) {
    EXPECT_EQ(want, "12\x96\x87 done");
  } else if (AnsiCodePage() == 0) {
    EXPECT_EQ(want, "12枚 done");
  }
}

}  // namespace
}  // namespace cw::platform
