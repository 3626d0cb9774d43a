// The system's side of the report file: the ANSI code page and conversions
// to and from it, emptying the file, appending one whole line, and the lock
// that keeps a second run off the report. The report's encoding, which
// builds on these, is report/report_encoding.h.
#pragma once

#include <string>

namespace cw::platform {

// The system's ANSI code page (Windows: GetACP()); 0 (UTF-8) elsewhere.
unsigned AnsiCodePage();

// Converts UTF-8 text to `code_page` (0 or 65001: UTF-8, unchanged). A
// character the code page lacks, and a byte that is not UTF-8, becomes
// one "?". Returns false when anything became "?".
bool ConvertFromUtf8(unsigned code_page, const std::string& utf8, std::string* out);

// The other way: text in `code_page` (0 or 65001: UTF-8, unchanged) as
// UTF-8. Only Windows knows other code pages; elsewhere the bytes come back
// unchanged.
std::string ConvertToUtf8(unsigned code_page, const std::string& bytes);

// Creates the file or cuts it to zero length. False with the cause in
// *error when that fails.
bool EmptyFile(const std::string& path, std::string* error);

// Appends `bytes` to the file (created when missing) whole or not at all: a
// write that stops part way (a full disk) is cut back to the size before.
// When the file is empty, `first` is written before the bytes, in the same
// write (the byte-order mark). False with the cause in *error.
bool AppendWhole(const std::string& path, const std::string& bytes, const std::string& first,
                 std::string* error);

enum class LockOutcome { kTaken, kHeldByAnother, kFailed };

// Takes an advisory lock on the file (created when missing) for the rest of
// the process: it is released only when the process ends, however it ends.
// A second process finds it held at once, without waiting. The lock keeps
// other runs off; it does not stop this process's own writes.
LockOutcome LockForProcess(const std::string& path, std::string* error);

// Lets go of every lock LockForProcess took, at once: a program that has
// finished its work but stays (a window waiting for Enter) keeps no other
// run off.
void ReleaseProcessLocks();

}  // namespace cw::platform
