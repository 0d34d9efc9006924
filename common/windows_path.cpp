/*
 * Computes Windows path joins on plain strings. parse_prefix measures a root prefix (drive, UNC
 * share, device or extended-length form), and windows_path_join uses it to decide whether the tail
 * replaces the base, keeps only the base's prefix, or follows one backslash.
 */
#include "windows_path.h"

namespace quibrel {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// End of the path component that starts at `from`, stopping at any of the
// separators allowed in that form.
std::size_t component_end(std::string_view path, std::size_t from, bool backslash_only) {
  std::size_t i = from;
  while (i < path.size() && !(path[i] == '\\' || (!backslash_only && path[i] == '/'))) ++i;
  return i;
}

enum class PrefixKind { none, disk, other };

struct Prefix {
  PrefixKind kind = PrefixKind::none;
  std::size_t length = 0;
};

Prefix parse_prefix(std::string_view p) {
  // Extended-length forms take backslashes only: \\?\UNC\server\share,
  // \\?\C:, \\?\anything.
  if (p.size() >= 4 && p.substr(0, 4) == "\\\\?\\") {
    const std::string_view rest = p.substr(4);
    if (rest.size() >= 4 && rest.substr(0, 4) == "UNC\\") {
      // Offset 8 is just past "\\?\UNC\"; for "\\?\UNC\srv\share\x" the prefix ends after "share",
      // length 17.
      const std::size_t server_end = component_end(p, 8, true);
      const std::size_t share_end =
          server_end < p.size() ? component_end(p, server_end + 1, true) : server_end;
      return {PrefixKind::other, share_end};
    }
    if (rest.size() >= 2 && is_drive_letter(rest[0]) && rest[1] == ':') {
      // Six characters cover "\\?\C:".
      return {PrefixKind::other, 6};
    }
    return {PrefixKind::other, component_end(p, 4, true)};
  }
  if (p.size() >= 2 && is_separator(p[0]) && is_separator(p[1])) {
    // Device namespace \\.\name, or UNC \\server\share.
    if (p.size() >= 4 && p[2] == '.' && is_separator(p[3])) {
      return {PrefixKind::other, component_end(p, 4, false)};
    }
    const std::size_t server_end = component_end(p, 2, false);
    if (server_end == 2) return {};  // "\\" alone or "\\\x": no server, no prefix
    const std::size_t share_end =
        server_end < p.size() ? component_end(p, server_end + 1, false) : server_end;
    return {PrefixKind::other, share_end};
  }
  if (p.size() >= 2 && is_drive_letter(p[0]) && p[1] == ':') return {PrefixKind::disk, 2};
  return {};
}

}  // namespace

std::string windows_path_join(std::string_view base, std::string_view tail) {
  // A drive-relative tail such as "C:x" carries a prefix too, so it also replaces the base.
  if (parse_prefix(tail).kind != PrefixKind::none) return std::string(tail);

  const Prefix base_prefix = parse_prefix(base);
  // Base "C:\a\b" with tail "\x" gives "C:\x"; base "\\srv\share\d" with tail "\x" gives
  // "\\srv\share\x".
  if (!tail.empty() && is_separator(tail[0])) {
    std::string out(base.substr(0, base_prefix.length));
    out += tail;
    return out;
  }

  std::string out(base);
  // With base "C:" and tail "x" no separator is added, giving the drive-relative "C:x".
  const bool bare_drive = base_prefix.kind == PrefixKind::disk && base_prefix.length == base.size();
  if (!base.empty() && !is_separator(base.back()) && !bare_drive) out += '\\';
  out += tail;
  return out;
}

}  // namespace quibrel
