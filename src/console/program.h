// What the two programs, crosswalk and crosswalk-inspect, do alike around
// their work: the process made ready and the arguments taken as UTF-8, the
// window of a double-clicked program kept open until Enter, --help and
// --version printed (a failed write said and in the exit status), and every
// failure turned into one line on standard error that begins with the
// program's name.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cw {

class Program {
 public:
  explicit Program(std::string name) : name_(std::move(name)) {}

  // Text on standard output or standard error, through the platform's
  // console writing (wide characters to a Windows console).
  bool Out(const std::string& text) const;
  bool Err(const std::string& text) const;

  // --help and --version print only to standard output: when that cannot
  // be written (a full disk), the text is lost, which is said on standard
  // error ("NAME: error: cannot write to standard output: CAUSE") and in
  // the exit status, 1; otherwise 0.
  int Print(const std::string& text) const;
  // "NAME VERSION", printed as above.
  int PrintVersion(const std::string& version) const;

  // "NAME: error: MESSAGE" on standard error, `usage` after it; returns
  // `status`. A message names files, and a file's name may hold control
  // characters: written as "?", the message stays one line.
  int Fail(const std::string& message, int status = 1, const std::string& usage = "") const;
  // A wrong command line: "NAME: MESSAGE" and `usage`; returns 2.
  int WrongCommandLine(const std::string& message, const std::string& usage) const;

  // Runs `body`; an exception it lets out ends the run with Fail().
  int Guarded(const std::function<int()>& body) const;

 private:
  std::string name_;
};

// The whole of a program's main(): the process made ready (a closed
// standard output or a file-size limit makes a write fail instead of
// killing the program), `run` given the arguments after the program's own
// name, as UTF-8, and, when the program was started by a double click, the
// window kept open until Enter. Returns `run`'s exit status.
int RunProgram(int argc, char** argv,
               const std::function<int(const std::vector<std::string>&)>& run);

}  // namespace cw
