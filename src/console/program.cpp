#include "console/program.h"

#include "platform/console.h"
#include "platform/process.h"
#include "report/report.h"

#include <cerrno>
#include <cstring>
#include <exception>

namespace cw {

bool Program::Out(const std::string& text) const {
  return platform::WriteText(platform::Stream::kOut, text);
}

bool Program::Err(const std::string& text) const {
  return platform::WriteText(platform::Stream::kErr, text);
}

int Program::Print(const std::string& text) const {
  errno = 0;
  if (Out(text)) return 0;
  std::string message = "cannot write to standard output";
  if (errno != 0) message += std::string(": ") + std::strerror(errno);
  return Fail(message);
}

int Program::PrintVersion(const std::string& version) const {
  return Print(name_ + " " + version + "\n");
}

int Program::Fail(const std::string& message, int status, const std::string& usage) const {
  Err(name_ + ": error: " + ReportName(message) + "\n" + usage);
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
  // Started by a double click, the window would close with the program.
  platform::WaitBeforeClosingIfAlone();
  return status;
}

}  // namespace cw
