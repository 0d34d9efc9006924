/*
 * Converts between UTF-8 and Windows wide strings by copying UTF-16 code units. Narrowing uses the
 * lossy decoder.
 */
#include <string>
#include <string_view>

#include "common/text.h"
#include "platform/win32.h"

namespace quibrel::platform::win32 {

std::wstring wide(std::string_view text) {
  const std::u16string units = utf8_to_utf16(text);
  return std::wstring(units.begin(), units.end());
}

std::string narrow(std::wstring_view text) {
  const std::u16string units(text.begin(), text.end());
  return utf16_to_utf8_lossy(units);
}

}  // namespace quibrel::platform::win32
