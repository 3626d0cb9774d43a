#include "console/program.h"

#include "platform/console.h"
#include "platform/process.h"
#include "platform/report_file.h"
#include "report/report.h"
#include "lang/words.h"

#include <cerrno>
#include <cstring>
#include <exception>

namespace cw {

namespace {
constexpr Words kError{"{1}: error: {2}", "{1}: エラー: {2}"};
constexpr Words kCannotWriteOut{"cannot write to standard output", "標準出力に書き込めません"};
}  // namespace

bool Program::Out(const std::string& text) const {
  return platform::WriteText(platform::Stream::kOut, text);
}

bool Program::Err(const std::string& text) const {
  return platform::WriteText(platform::Stream::kErr, text);
}

int Program::Print(const std::string& text) const {
  errno = 0;
  if (Out(text)) return 0;
  std::string message = Say(kCannotWriteOut);
  if (errno != 0) message += std::string(": ") + std::strerror(errno);
  return Fail(message);
}

int Program::PrintVersion(const std::string& version) const {
  return Print(name_ + " " + version + "\n");
}

int Program::Fail(const std::string& message, int status, const std::string& usage) const {
  Err(Say(kError, {name_, ReportName(message)}) + "\n" + usage);
  return status;
}

int Program::WrongCommandLine(const std::string& message, const std::string& usage) const {
  Err(name_ + ": " + ReportName(message) + "\n" + usage);
  return 2;
}

int Program::Guarded(const std::function<int()>& body) const {
  try {
    return body();
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

int RunProgram(int argc, char** argv,
               const std::function<int(const std::vector<std::string>&)>& run) {
  platform::PrepareProcess();
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  const int status =
      run(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
  // Started by a double click, the window would close with the program;
  // while it waits for Enter, another run may take the report.
  platform::ReleaseProcessLocks();
  platform::WaitBeforeClosingIfAlone();
  return status;
}

}  // namespace cw
