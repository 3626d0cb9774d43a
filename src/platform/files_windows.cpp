#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/win_text.h"

#include <windows.h>

namespace cw::platform {

namespace {

bool FailOpen(FileProblem* problem, DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return problem->Fail(FileProblemKind::kMissing, "no such file");
    case ERROR_ACCESS_DENIED:
      return problem->Fail(FileProblemKind::kNoPermission, "permission denied");
    case ERROR_PIPE_BUSY:
      return problem->Fail(FileProblemKind::kNotRegular, "not a regular file");
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return problem->Fail(FileProblemKind::kReadError, "the file is in use by another program");
    default:
      return problem->Fail(FileProblemKind::kReadError, SystemMessage(err));
  }
}

}  // namespace

std::vector<std::string> ListPhotoFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::wstring pattern = Widen(folder);
  if (!pattern.empty() && pattern.back() != L'/' && pattern.back() != L'\\') pattern += L'\\';
  pattern += L"*.JPG";
  WIN32_FIND_DATAW data;
  // The system matches the pattern against long and short names alike,
  // without regard to letter case; IsPhotoFileName then checks the long
  // name itself.
  const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = Narrow(data.cFileName);
    if (IsPhotoFileName(name)) names.push_back(name);
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return names;
}

bool ReadRegularFile(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>* bytes,
                     FileProblem* problem) {
  bytes->clear();
  *problem = FileProblem{};
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened, so that it is told
  // apart from a file without permission.
  const Owned file(
      ::CreateFileW(Widen(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr),
      INVALID_HANDLE_VALUE, [](HANDLE h) { ::CloseHandle(h); });
  if (file.get() == INVALID_HANDLE_VALUE) return FailOpen(problem, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return problem->Fail(FileProblemKind::kNotRegular, "not a regular file");
  }
  const std::uint64_t size =
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return ReadWithin(
      size, limit,
      [&file](std::uint8_t* into, std::size_t n, std::string* error) -> std::int64_t {
        DWORD got = 0;
        if (!::ReadFile(file.get(), into, n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n), &got,
                        nullptr)) {
          *error = SystemMessage(::GetLastError());
          return -1;
        }
        return got;
      },
      bytes, problem);
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace cw::platform
