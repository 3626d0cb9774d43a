#include "support/spawn.h"
#include "platform/win_text.h"

#include <windows.h>

namespace cw::test {

using platform::SystemMessage;
using platform::Widen;

namespace {

HANDLE OpenForChild(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const std::wstring name = path.empty() ? L"NUL" : Widen(path);
  return ::CreateFileW(name.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool StartProgram(const SpawnRequest& request, ChildProcess* child, std::string* error) {
  std::string line = QuoteWindowsArgument(request.program);
  for (const auto& arg : request.args) line += " " + QuoteWindowsArgument(arg);
  std::wstring command = Widen(line);

  const HANDLE in = OpenForChild("", false);
  const HANDLE out = OpenForChild(request.stdout_path, true);
  const HANDLE err = OpenForChild(request.stderr_path, true);
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    *error = SystemMessage(::GetLastError());
    for (HANDLE h : {in, out, err}) {
      if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    return false;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  const std::wstring folder = Widen(request.folder);
  const BOOL ok =
      ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &info);
  const DWORD start_error = ::GetLastError();
  for (HANDLE h : {in, out, err}) ::CloseHandle(h);
  if (!ok) {
    *error = request.program + ": " + SystemMessage(start_error);
    return false;
  }
  ::CloseHandle(info.hThread);
  child->id = reinterpret_cast<std::intptr_t>(info.hProcess);
  return true;
}

bool EndProgram(const ChildProcess& child) {
  return child.id != -1 && ::TerminateProcess(reinterpret_cast<HANDLE>(child.id), 1) != 0;
}

int WaitProgram(ChildProcess* child) {
  if (child->id == -1) return -1;
  const HANDLE process = reinterpret_cast<HANDLE>(child->id);
  child->id = -1;
  DWORD code = 0;
  const bool ok = ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
                  ::GetExitCodeProcess(process, &code);
  ::CloseHandle(process);
  return ok ? static_cast<int>(code) : -1;
}

}  // namespace cw::test
