#include "platform/console.h"

namespace cw::platform {

bool WriteText(std::FILE* stream, std::string_view utf8) {
  if (stream == stdout) return WriteText(Stream::kOut, utf8);
  if (stream == stderr) return WriteText(Stream::kErr, utf8);
  const bool written = std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
  return std::fflush(stream) == 0 && written;
}

bool ShouldWaitBeforeClosing(unsigned long console_processes, bool input_is_console,
                             bool error_is_console) {
  return console_processes == 1 && input_is_console && error_is_console;
}

std::string_view WaitPrompt(bool japanese) {
  return japanese ? "Enter キーを押すと閉じます" : "Press Enter to close this window";
}

}  // namespace cw::platform
