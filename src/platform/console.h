// Writing text to the console. The program's text is UTF-8; a Windows
// console is given it as wide characters, so that the Japanese unit of the
// progress display shows whatever the console's code page. A stream that is
// redirected to a file or a pipe gets bytes: UTF-8 on Linux, the ANSI code
// page (as the report) on Windows, "?" for a character it lacks.
#pragma once

#include <cstdio>
#include <string_view>

namespace cw::platform {

enum class Stream { kOut, kErr };

// True when the stream is a terminal (a console window on Windows).
bool IsTerminal(Stream stream);

// Writes the text at once (the C stream of the same name is flushed first,
// so the order of output is kept). False when it could not be written.
bool WriteText(Stream stream, std::string_view utf8);

// The same for a C stream: stdout and stderr go through WriteText, any
// other stream (a file a test opened) gets the bytes as they are.
bool WriteText(std::FILE* stream, std::string_view utf8);

// A window that closes before anyone could read it: Windows gives a program
// started from Explorer (a double click) a console of its own, which closes
// the moment the program ends. Such a program waits for Enter first. The
// decision: wait only when the console holds no process but this one (a
// Command Prompt, or the cmd.exe of a .bat file, shares it), and standard
// input and standard error are that console, so that the prompt is seen and
// Enter can reach the program. `console_processes` is 0 without a console.
bool ShouldWaitBeforeClosing(unsigned long console_processes, bool input_is_console,
                             bool error_is_console);

// The line that asks for Enter: Japanese, or English.
std::string_view WaitPrompt(bool japanese);

// Asks for Enter on standard error and waits for it (or for the input's
// end) when ShouldWaitBeforeClosing says so for this process; in Japanese
// when the user's display language is. Does nothing on Linux.
void WaitBeforeClosingIfAlone();

}  // namespace cw::platform
