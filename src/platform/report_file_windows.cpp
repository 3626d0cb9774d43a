#include "platform/report_file.h"
#include "text/utf8.h"
#include "platform/win_text.h"

#include <windows.h>

#include <mutex>
#include <vector>

namespace cw::platform {

namespace {

// The byte the process lock covers: far beyond any real report, so that
// the lock (which Windows enforces on the bytes it covers) never stands in
// the way of writing the report itself.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

bool Failed(std::string* error) {
  *error = SystemMessage(::GetLastError());
  return false;
}

}  // namespace

unsigned AnsiCodePage() { return ::GetACP(); }

std::string ConvertToUtf8(unsigned code_page, const std::string& bytes) {
  if (code_page == 0 || code_page == 65001 || bytes.empty()) return bytes;
  const int n =
      ::MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return bytes;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return Narrow(wide);
}

bool ConvertFromUtf8(unsigned code_page, const std::string& utf8, std::string* out) {
  if (code_page == 0 || code_page == 65001) return text::MapCharacters(utf8, nullptr, out);
  // One character at a time, so that each one the code page lacks is one
  // "?", a character outside the BMP included.
  return text::MapCharacters(
      utf8,
      [code_page](std::string_view character, std::string* text) {
        const std::wstring wide = Widen(std::string(character));
        char buf[16];
        BOOL used_default = FALSE;
        const int got = ::WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide.data(),
                                              static_cast<int>(wide.size()), buf, sizeof buf, "?",
                                              &used_default);
        if (got <= 0 || used_default) return false;
        text->append(buf, static_cast<std::size_t>(got));
        return true;
      },
      out);
}

bool EmptyFile(const std::string& path, std::string* error) {
  const HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed(error);
  const bool ok = ::SetEndOfFile(file) != 0;  // the position is 0 after opening
  if (!ok) Failed(error);
  ::CloseHandle(file);
  return ok;
}

bool AppendWhole(const std::string& path, const std::string& bytes, const std::string& first,
                 std::string* error) {
  const HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed(error);
  LARGE_INTEGER before{};
  const LARGE_INTEGER zero{};
  if (!::GetFileSizeEx(file, &before) || !::SetFilePointerEx(file, zero, nullptr, FILE_END)) {
    Failed(error);
    ::CloseHandle(file);
    return false;
  }
  const std::string data = before.QuadPart == 0 ? first + bytes : bytes;
  std::size_t done = 0;
  DWORD write_error = 0;
  while (done < data.size()) {
    DWORD n = 0;
    if (!::WriteFile(file, data.data() + done, static_cast<DWORD>(data.size() - done), &n,
                     nullptr)) {
      write_error = ::GetLastError();
      break;
    }
    if (n == 0) {
      write_error = ERROR_DISK_FULL;
      break;
    }
    done += n;
  }
  if (write_error != 0) {
    if (done > 0) {
      ::SetFilePointerEx(file, before, nullptr, FILE_BEGIN);
      ::SetEndOfFile(file);
    }
    ::CloseHandle(file);
    *error = SystemMessage(write_error);
    return false;
  }
  if (!::CloseHandle(file)) return Failed(error);
  return true;
}

namespace {
// The handles that hold the process's locks, for ReleaseProcessLocks.
std::mutex& LockMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<HANDLE>& HeldLocks() {
  static std::vector<HANDLE> handles;
  return handles;
}
}  // namespace

LockOutcome LockForProcess(const std::string& path, std::string* error) {
  // Not inherited by programs this one starts; closed only by
  // ReleaseProcessLocks: otherwise Windows drops the lock when the process
  // ends.
  const HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Failed(error);
    return LockOutcome::kFailed;
  }
  OVERLAPPED where{};
  where.Offset = 0;
  where.OffsetHigh = kLockOffsetHigh;
  if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
    const DWORD err = ::GetLastError();
    ::CloseHandle(file);
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) {
      *error = "in use by another run";
      return LockOutcome::kHeldByAnother;
    }
    *error = SystemMessage(err);
    return LockOutcome::kFailed;
  }
  const std::lock_guard<std::mutex> hold(LockMutex());
  HeldLocks().push_back(file);
  return LockOutcome::kTaken;
}

void ReleaseProcessLocks() {
  const std::lock_guard<std::mutex> hold(LockMutex());
  for (const HANDLE file : HeldLocks()) ::CloseHandle(file);
  HeldLocks().clear();
}

}  // namespace cw::platform
