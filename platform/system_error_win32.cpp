/*
 * Turns a Windows error code into message text. FormatMessageW looks the code up in the system
 * table, or in ntdll with the NT facility bit cleared when the code carries that bit. The UTF-16
 * text is converted strictly to UTF-8 and given to format_system_error_text with the original
 * code. A failed lookup or conversion yields text that describes that failure instead.
 */
#include "platform/system_error.h"

#include <array>

#include "common/text.h"
#include "platform/win32.h"

namespace quibrel::platform {

ErrorCode last_error_code() { return static_cast<ErrorCode>(GetLastError()); }

std::string system_error_text(ErrorCode code) {
  DWORD message_id = static_cast<DWORD>(code);
  DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  HMODULE source = nullptr;
  // Codes with the NT facility bit are NTSTATUS values: ntdll has their texts.
  constexpr DWORD kFacilityNtBit = 0x10000000;
  if (message_id & kFacilityNtBit) {
    source = GetModuleHandleW(L"ntdll.dll");
    if (source) {
      // The bit is cleared only once ntdll is found; otherwise the whole code goes to the system
      // table.
      message_id &= ~kFacilityNtBit;
      flags = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS;
    }
  }
  // The failure texts show the code as it was looked up, while format_system_error_text still gets
  // the original code.
  const auto shown = static_cast<std::int32_t>(message_id);

  std::array<wchar_t, 2048> buffer{};
  const DWORD length = FormatMessageW(flags, source, message_id, 0, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), nullptr);
  // Zero means FormatMessageW failed, and GetLastError is read straight away for its reason.
  if (length == 0) {
    return format_system_error_text(message_lookup_failed_text(shown, GetLastError()), code);
  }
  const std::u16string units(buffer.data(), buffer.data() + length);
  const std::optional<std::string> message = utf16_to_utf8_strict(units);
  if (!message) return format_system_error_text(message_lookup_invalid_utf16_text(shown), code);
  return format_system_error_text(*message, code);
}

}  // namespace quibrel::platform
