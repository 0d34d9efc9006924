#pragma once
// Reading one text value of the current user's registry.
//
// Windows: RegGetValueW on HKEY_CURRENT_USER restricted to REG_SZ, told a
// zeroed 4096-byte buffer (which has room beyond that for systems that write
// past it). POSIX, in place of the registry, a per-user record:
//   ${XDG_CONFIG_HOME:-$HOME/.config}/registry/HKEY_CURRENT_USER/<key>/<Name>.sz
// with the key's backslashes as folders and the file holding the data as the
// registry gives it (UTF-16LE with its terminating NUL). Only a regular file
// is read, and data stored without the terminating NUL gets one, as the
// registry adds it. Another type's file (for instance <Name>.dword) never
// passes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quibrel::platform {

inline constexpr std::size_t kRegistryValueBufferBytes = 4096;

// The value's data as UTF-16 units: the reported byte count halved (rounded
// down), so normally ending in the terminating NUL. Absent when the key or
// the value is missing, the type is not REG_SZ, or the data needs more than
// kRegistryValueBufferBytes.
std::optional<std::u16string> read_current_user_text_value(std::string_view key,
                                                           std::string_view name);

}  // namespace quibrel::platform
