#include "runner/uninstall.h"

#include "common/text.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace quibrel {
namespace {

// `units` as the registry gave them, terminating NUL included.
std::string decode_uninstall_value(std::u16string_view units) {
  // The reported length counts the terminating NUL; the first NUL does not
  // decide anything.
  if (!units.empty()) units.remove_suffix(1);
  std::string text = utf16_to_utf8_lossy(units);
  const std::size_t first = text.find_first_not_of('"');
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of('"');
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> read_uninstall_value(std::string_view name) {
  const std::optional<std::u16string> units =
      platform::read_current_user_text_value(kUninstallKey, name);
  if (!units) return std::nullopt;
  return decode_uninstall_value(*units);
}

std::optional<std::string> installed_exe_path() {
  const std::optional<std::string> location = read_uninstall_value("InstallLocation");
  if (!location) return std::nullopt;
  const std::optional<std::string> binary = read_uninstall_value("MainBinaryName");
  if (!binary) return std::nullopt;
  return platform::join_path(*location, *binary);
}

}  // namespace quibrel
