#include "platform/output_file.h"
#include "platform/win_text.h"

#include <windows.h>

namespace cw::platform {

bool WriteNewFile(const std::string& path, std::string_view bytes, std::string* cause) {
  const std::wstring wide = Widen(path);
  // CREATE_NEW fails on any existing name; a reparse point (a link) at the
  // name is not followed.
  const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *cause = SystemMessage(::GetLastError());
    return false;
  }
  std::size_t done = 0;
  DWORD err = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!::WriteFile(h, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      err = ::GetLastError();
      if (err == 0) err = ERROR_WRITE_FAULT;
      break;
    }
    done += written;
  }
  if (err == 0 && !::FlushFileBuffers(h)) err = ::GetLastError();
  ::CloseHandle(h);
  if (err != 0) {
    ::DeleteFileW(wide.c_str());
    *cause = SystemMessage(err);
    return false;
  }
  return true;
}

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string* cause) {
  if (!::MoveFileExW(Widen(from).c_str(), Widen(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *cause = SystemMessage(::GetLastError());
    return false;
  }
  return true;
}

void RemoveFileOrLink(const std::string& path) {
  const std::wstring wide = Widen(path);
  // A link to a folder is removed as a folder, its target untouched.
  if (!::DeleteFileW(wide.c_str())) ::RemoveDirectoryW(wide.c_str());
}

bool MakeRealFolder(const std::string& path, std::string* cause) {
  const std::wstring wide = Widen(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (folder && !link) return true;
    const BOOL removed = folder ? ::RemoveDirectoryW(wide.c_str()) : ::DeleteFileW(wide.c_str());
    if (!removed) {
      *cause = SystemMessage(::GetLastError());
      return false;
    }
  }
  if (!::CreateDirectoryW(wide.c_str(), nullptr)) {
    *cause = SystemMessage(::GetLastError());
    return false;
  }
  return true;
}

DeferredStops::DeferredStops() {}

DeferredStops::~DeferredStops() {}

std::size_t LongestOutputName() { return 160; }

unsigned long ProcessNumber() { return ::GetCurrentProcessId(); }

}  // namespace cw::platform
