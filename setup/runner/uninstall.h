#pragma once
// The product's uninstall record, as its installer leaves it in the current
// user's registry, and the installed program's path taken from it.

#include <optional>
#include <string>
#include <string_view>

namespace quibrel {

inline constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quibrel";

// One REG_SZ value of the uninstall key, decoded (an unpaired surrogate reads
// as U+FFFD), with every leading and trailing double quote removed. Absent
// when the key or value is missing, not REG_SZ or longer than the buffer.
std::optional<std::string> read_uninstall_value(std::string_view name);

// InstallLocation joined with MainBinaryName as a path; absent when either is.
std::optional<std::string> installed_exe_path();

}  // namespace quibrel
