#include "platform/console.h"
#include "platform/language.h"
#include "platform/report_file.h"
#include "platform/win_text.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace cw::platform {

namespace {

HANDLE HandleOf(Stream stream) {
  return ::GetStdHandle(stream == Stream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool IsTerminal(Stream stream) { return IsConsole(HandleOf(stream)); }

namespace {

// Hands `size` units of `data` to `write` (WriteConsoleW or WriteFile) until
// all are written; false when a write fails or writes nothing.
template <typename Unit, typename Write>
bool WriteAll(const Unit* data, std::size_t size, Write write) {
  std::size_t done = 0;
  while (done < size) {
    DWORD n = 0;
    if (!write(data + done, static_cast<DWORD>(size - done), &n) || n == 0) return false;
    done += n;
  }
  return true;
}

}  // namespace

bool WriteText(Stream stream, std::string_view utf8) {
  std::fflush(stream == Stream::kOut ? stdout : stderr);
  const HANDLE handle = HandleOf(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  if (IsConsole(handle)) {
    const std::wstring wide = Widen(std::string(utf8));
    return WriteAll(wide.data(), wide.size(), [handle](const wchar_t* p, DWORD count, DWORD* n) {
      return ::WriteConsoleW(handle, p, count, n, nullptr) != 0;
    });
  }
  std::string bytes;
  ConvertFromUtf8(AnsiCodePage(), std::string(utf8), &bytes);
  return WriteAll(bytes.data(), bytes.size(), [handle](const char* p, DWORD count, DWORD* n) {
    return ::WriteFile(handle, p, count, n, nullptr) != 0;
  });
}

void WaitBeforeClosingIfAlone() {
  DWORD processes[2];
  const DWORD count = ::GetConsoleProcessList(processes, 2);
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (!ShouldWaitBeforeClosing(count, IsConsole(input), IsTerminal(Stream::kErr))) return;
  const bool japanese = DisplayLanguage() == Language::kJapanese;
  WriteText(Stream::kErr, std::string(WaitPrompt(japanese)) + "\n");
  // Until the line ends, the input ends or reading fails.
  wchar_t buffer[64];
  for (;;) {
    DWORD n = 0;
    if (!::ReadConsoleW(input, buffer, 64, &n, nullptr) || n == 0) return;
    for (DWORD i = 0; i < n; ++i) {
      if (buffer[i] == L'\r' || buffer[i] == L'\n') return;
    }
  }
}

}  // namespace cw::platform
