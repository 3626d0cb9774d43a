// platform_probe: the second process of the platform tests.
//   platform_probe lock FILE [SECONDS]  takes the report lock on FILE; exits
//       0 when it got it (holding it SECONDS first), 3 when another process
//       holds it, 1 on any other failure.
//   platform_probe say TEXT  writes TEXT to standard output and error with
//       WriteText; exits 0, or 4 when either stream is a terminal.
#include "platform/console.h"
#include "platform/process.h"
#include "platform/report_file.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  using namespace cw::platform;
  PrepareProcess();
  const std::vector<std::string> args = ProgramArguments(argc, argv);
  if (args.size() >= 3 && args[1] == "lock") {
    std::string error;
    switch (LockForProcess(args[2], &error)) {
      case LockOutcome::kTaken:
        if (args.size() > 3)
          std::this_thread::sleep_for(std::chrono::seconds(std::atoi(args[3].c_str())));
        return 0;
      case LockOutcome::kHeldByAnother:
        return 3;
      case LockOutcome::kFailed:
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
  }
  if (args.size() == 3 && args[1] == "say") {
    if (!WriteText(Stream::kOut, args[2]) || !WriteText(Stream::kErr, args[2])) return 1;
    return IsTerminal(Stream::kOut) || IsTerminal(Stream::kErr) ? 4 : 0;
  }
  return 2;
}
