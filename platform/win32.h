#pragma once
// Shared by the Win32 files of the layer only.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace quibrel::platform::win32 {

// UTF-8 to NUL-terminated UTF-16 for the system, and back (wide_text_win32.cpp).
std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);

// A kernel32 function that is newer than some systems (Wine 8 among them):
// looked up at run time; null where the system lacks it.
template <typename Function>
Function kernel_function(const char* name) {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return nullptr;
  FARPROC found = GetProcAddress(kernel, name);
  if (!found) return nullptr;
  Function function = nullptr;
  static_assert(sizeof(function) == sizeof(found));
  std::copy_n(reinterpret_cast<const char*>(&found), sizeof(found),
              reinterpret_cast<char*>(&function));
  return function;
}

// Closes a kernel handle when it goes out of scope.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) noexcept : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(Handle&& o) noexcept : h_(o.release()) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = o.release();
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const noexcept { return h_; }
  explicit operator bool() const noexcept { return h_ != nullptr; }
  HANDLE release() noexcept {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset() noexcept {
    if (h_) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace quibrel::platform::win32
