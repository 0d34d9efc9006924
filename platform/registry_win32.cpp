#include "platform/registry.h"

#include <vector>

#include "platform/win32.h"

namespace quibrel::platform {
namespace {

constexpr std::size_t kOverrunSlackBytes = 64;

}  // namespace

std::optional<std::u16string> read_current_user_text_value(std::string_view key,
                                                           std::string_view name) {
  const std::wstring wkey = win32::wide(key);
  const std::wstring wname = win32::wide(name);
  // Expanding a REG_EXPAND_SZ value, some systems (Wine 8) write past the
  // size they are told, up to twice it, while answering ERROR_MORE_DATA: the
  // buffer has that room, and the call is still told the size we accept.
  std::vector<wchar_t> buffer((2 * kRegistryValueBufferBytes + kOverrunSlackBytes) / sizeof(wchar_t));
  DWORD size = kRegistryValueBufferBytes;
  const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, wkey.c_str(), wname.c_str(),
                                      RRF_RT_REG_SZ, nullptr, buffer.data(), &size);
  if (status != ERROR_SUCCESS || size > kRegistryValueBufferBytes) return std::nullopt;
  return std::u16string(buffer.data(), buffer.data() + size / 2);
}

}  // namespace quibrel::platform
