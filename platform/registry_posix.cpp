#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/posix.h"
#include "platform/user_folders.h"

namespace quibrel::platform {
namespace {

// Where the per-user record lives: the configuration folder of the XDG rules.
std::optional<std::string> record_root() {
  std::optional<std::string> config = user_folder("XDG_CONFIG_HOME", ".config");
  if (config) *config += "/registry/HKEY_CURRENT_USER";
  return config;
}

bool is_safe_component(std::string_view part) {
  return !part.empty() && part != "." && part != ".." &&
         part.find('/') == std::string_view::npos && part.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<std::u16string> read_current_user_text_value(std::string_view key,
                                                           std::string_view name) {
  std::optional<std::string> path = record_root();
  if (!path) return std::nullopt;
  // The key's parts become folders; none may step outside the record.
  std::size_t start = 0;
  while (start <= key.size()) {
    const std::size_t end = std::min(key.find('\\', start), key.size());
    const std::string_view part = key.substr(start, end - start);
    if (!is_safe_component(part)) return std::nullopt;
    *path += '/';
    *path += part;
    start = end + 1;
  }
  if (!is_safe_component(name)) return std::nullopt;
  *path += '/';
  *path += name;
  *path += ".sz";

  // Only a regular file is a value; a FIFO or device planted there must not
  // hold the reader (on `launch` that is the window's thread).
  const posix::Descriptor file(::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!file) return std::nullopt;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // One byte more than the buffer tells a value that would not fit.
  std::array<unsigned char, kRegistryValueBufferBytes + 1> bytes{};
  std::size_t count = 0;
  bool failed = false;
  while (count < bytes.size()) {
    const ssize_t n = ::read(file.get(), bytes.data() + count, bytes.size() - count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    count += static_cast<std::size_t>(n);
  }
  if (failed || count > kRegistryValueBufferBytes) return std::nullopt;

  std::u16string units(count / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  // Data stored without its terminating NUL gets one, as the registry adds
  // it; it has to fit in the buffer too. A stray odd byte after the NUL is
  // dropped by the halving, as the registry's byte count gives it.
  if (units.empty() || units.back() != u'\0') {
    if (count + 2 > kRegistryValueBufferBytes) return std::nullopt;
    units.push_back(u'\0');
  }
  return units;
}

}  // namespace quibrel::platform
