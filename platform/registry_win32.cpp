#include "platform/registry.h"

#include <array>

#include "platform/win32.h"

namespace quibrel::platform {

std::optional<std::u16string> read_current_user_text_value(std::string_view key,
                                                           std::string_view name) {
  const std::wstring wkey = win32::wide(key);
  const std::wstring wname = win32::wide(name);
  std::array<wchar_t, kRegistryValueBufferBytes / sizeof(wchar_t)> buffer{};
  DWORD size = kRegistryValueBufferBytes;
  const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, wkey.c_str(), wname.c_str(),
                                      RRF_RT_REG_SZ, nullptr, buffer.data(), &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  const std::size_t units = std::min<std::size_t>(size / 2, buffer.size());
  return std::u16string(buffer.data(), buffer.data() + units);
}

}  // namespace quibrel::platform
