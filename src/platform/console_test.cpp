#include "platform/console.h"

#include "platform/report_file.h"
#include "support/spawn.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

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

// Explorer's own console holds one process; a Command Prompt or a .bat file
// adds the shell; no console at all gives 0.
TEST(WaitBeforeClosing, OnlyAProgramAloneOnItsConsoleWaits) {
  struct Case {
    unsigned long processes;
    bool input_is_console;
    bool error_is_console;
    bool waits;
  };
  const Case cases[] = {
      {1, true, true, true},     // double-clicked in Explorer
      {2, true, true, false},    // typed in a Command Prompt, or run by a .bat file
      {3, true, true, false},    // a .bat started from a Command Prompt
      {0, false, false, false},  // no console (a service, a pipe from another program)
      {1, false, true, false},   // input redirected: Enter could not reach it
      {1, true, false, false},   // standard error redirected: the prompt would not be seen
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShouldWaitBeforeClosing(c.processes, c.input_is_console, c.error_is_console), c.waits)
        << c.processes << " " << c.input_is_console << " " << c.error_is_console;
  }
}

TEST(WaitBeforeClosing, ThePromptIsOneLineInEitherLanguage) {
  EXPECT_EQ(WaitPrompt(true), "Enter キーを押すと閉じます");
  EXPECT_EQ(WaitPrompt(false), "Press Enter to close this window");
}

// Run by the test runner (its input and error are no console of its own;
// under Wine the console is shared or absent), the program goes on at once.
TEST(WaitBeforeClosing, ATestRunDoesNotWait) { WaitBeforeClosingIfAlone(); }

}  // namespace
}  // namespace cw::platform
