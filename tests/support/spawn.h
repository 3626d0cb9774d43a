// Starting a program and waiting for it, for the tests (the end-to-end
// tests run the real executable this way): arguments, the folder to run in, standard output
// and error to files, standard input empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cw::test {

struct SpawnRequest {
  std::string program;            // a path, or a name looked up on PATH
  std::vector<std::string> args;  // not counting the program itself
  std::string folder;             // where it runs; empty: here
  std::string stdout_path;        // created or emptied
  std::string stderr_path;
};

// A started program (a process id on POSIX, a process handle on Windows).
struct ChildProcess {
  std::intptr_t id = -1;
};

// Starts the program. False with the cause in *error when it cannot start.
bool StartProgram(const SpawnRequest& request, ChildProcess* child, std::string* error);

// Waits for it to end and gives its exit status (POSIX: 128 + the signal's
// number when a signal ended it); -1 when there is nothing to wait for.
int WaitProgram(ChildProcess* child);

// Ends a started program at once, wherever it is (POSIX: SIGKILL; Windows:
// TerminateProcess, exit status 1); WaitProgram still collects it. False
// when it could not be ended.
bool EndProgram(const ChildProcess& child);

// Starts and waits; -1 with *error set when it could not start.
int RunProgram(const SpawnRequest& request, std::string* error);

// One argument quoted for a Windows command line so that the C runtime's
// parsing gives it back unchanged (backslashes doubled before a quote).
std::string QuoteWindowsArgument(const std::string& arg);

}  // namespace cw::test
