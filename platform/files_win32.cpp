#include "platform/files.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "common/windows_path.h"
#include "platform/system_error.h"
#include "platform/win32.h"

namespace quibrel::platform {
namespace {

using win32::Handle;
using win32::narrow;
using win32::wide;

using GetTempPathFunction = DWORD(WINAPI*)(DWORD, LPWSTR);

// GetTempPath2W where the system has it.
GetTempPathFunction temp_path_function() {
  if (auto function = win32::kernel_function<GetTempPathFunction>("GetTempPath2W")) return function;
  return &GetTempPathW;
}

Status failed_with_last_error() { return OutcomeMessage{system_error_text(last_error_code())}; }

// Cuts an open file to length 0: by its allocation size, else by its end.
bool cut_to_zero(HANDLE file) {
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = 0;
  if (SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof(allocation))) {
    return true;
  }
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = 0;
  return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof(end)) != 0;
}

// The information class of FILE_DISPOSITION_INFO_EX, newer than the headers'
// default target.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// The system's code for an interrupted call (the socket layer's WSAEINTR).
constexpr DWORD kInterrupted = 10004;

}  // namespace

Outcome<std::string> temp_folder() {
  const GetTempPathFunction get = temp_path_function();
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length = get(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return OutcomeMessage{system_error_text(last_error_code())};
    if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(length + 1);
  }
}

Outcome<std::string> real_folder(const std::string& folder) { return folder; }

std::uint32_t current_process_id() { return GetCurrentProcessId(); }

std::string join_path(std::string_view folder, std::string_view name) {
  return windows_path_join(folder, name);
}

Status write_whole_file(const std::string& path, std::span<const std::byte> data) {
  const std::wstring wpath = wide(path);
  Handle file(CreateFileW(wpath.c_str(), GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_ALWAYS, 0, nullptr));
  if (!file) return failed_with_last_error();
  if (GetLastError() == ERROR_ALREADY_EXISTS && !cut_to_zero(file.get())) {
    return failed_with_last_error();
  }

  while (!data.empty()) {
    const auto chunk = static_cast<DWORD>(
        std::min<std::size_t>(data.size(), std::numeric_limits<DWORD>::max()));
    DWORD written = 0;
    if (!WriteFile(file.get(), data.data(), chunk, &written, nullptr)) {
      if (GetLastError() == kInterrupted) continue;
      return failed_with_last_error();
    }
    if (written == 0) return OutcomeMessage{kWriteZeroText};
    data = data.subspan(written);
  }
  return success();
}

bool remove_file(const std::string& path) {
  const std::wstring wpath = wide(path);
  if (DeleteFileW(wpath.c_str())) return true;
  if (GetLastError() != ERROR_ACCESS_DENIED) return false;

  // A read-only file or one that is still mapped: mark it for deletion with
  // POSIX semantics, so that its name goes at once.
  Handle file(CreateFileW(wpath.c_str(), DELETE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return false;
  FILE_DISPOSITION_INFO_EX disposition{};
  disposition.Flags = 0x1 /* delete */ | 0x2 /* POSIX semantics */ |
                      0x10 /* ignore the read-only attribute */;
  return SetFileInformationByHandle(file.get(), kFileDispositionInfoEx, &disposition,
                                    sizeof(disposition)) != 0;
}

bool path_exists(const std::string& path) {
  // The system would see only the part before a NUL.
  if (path.find('\0') != std::string::npos) return false;
  const std::wstring wpath = wide(path);
  // Opening (without access) follows links; backup semantics opens folders.
  Handle handle(CreateFileW(wpath.c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) {
    // Some system files refuse every open; their attributes still tell.
    return GetLastError() == ERROR_SHARING_VIOLATION &&
           GetFileAttributesW(wpath.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(handle.get(), &info) != 0;
}

}  // namespace quibrel::platform
