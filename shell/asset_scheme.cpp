/*
 * Implements the local origin's rules. Addresses are built from kLocalScheme and kLocalHost,
 * incoming URIs are checked against them and turned into table keys, and keys are mapped to media
 * types by their extension. A content security policy string is split into directives, extended
 * with the hashes and written back in order. The scheme is compared without regard to ASCII case,
 * while "://" and the host must match byte for byte.
 */
#include "shell/asset_scheme.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace quibrel::shell {
namespace {

std::string prefix() { return std::string(kLocalScheme) + "://" + std::string(kLocalHost); }

// Returns -1 for any character that is not a hex digit, so the caller refuses the escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strips space, tab, newline, carriage return and form feed from both ends.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r' || s.front() == '\f')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r' || s.back() == '\f')) s.remove_suffix(1);
  return s;
}

// Folds only ASCII A to Z, and strings of different lengths never match.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

std::string local_origin() { return prefix(); }

std::string local_url(std::string_view page_path) {
  while (!page_path.empty() && page_path.front() == '/') page_path.remove_prefix(1);
  return prefix() + "/" + std::string(page_path);
}

bool is_local_uri(std::string_view uri) {
  const std::string origin = prefix();
  // The length check comes first, so every substr below starts within the URI.
  if (uri.size() < origin.size() || !iequals(uri.substr(0, kLocalScheme.size()), kLocalScheme)) return false;
  if (uri.substr(kLocalScheme.size(), 3) != "://") return false;
  const std::string_view rest = uri.substr(kLocalScheme.size() + 3);
  if (rest.substr(0, kLocalHost.size()) != kLocalHost) return false;
  const std::string_view after = rest.substr(kLocalHost.size());
  return after.empty() || after.front() == '/' || after.front() == '?' || after.front() == '#';
}

std::optional<std::string> asset_key_for_uri(std::string_view uri) {
  if (!is_local_uri(uri)) return std::nullopt;
  std::string_view path = uri.substr(kLocalScheme.size() + 3 + kLocalHost.size());
  // Cuts at the first '?' or '#'. Both finds return npos when the character is missing, so min
  // keeps the whole path when neither occurs.
  path = path.substr(0, std::min(path.find('?'), path.find('#')));
  if (path.empty() || path.front() != '/') return std::nullopt;

  std::string key;
  key.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '%') {
      // The escape needs two more characters. For example, in "/a%2" (size 4) the '%' sits at
      // index 2, and 2 + 2 >= 4 refuses it.
      if (i + 2 >= path.size()) return std::nullopt;
      const int hi = hex_value(path[i + 1]);
      const int lo = hex_value(path[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // Two hex digits give hi * 16 + lo; for example, "%41" gives 4 * 16 + 1 = 65.
      c = static_cast<char>(hi * 16 + lo);
      // An escaped separator would make one segment look like two.
      if (c == '/') return std::nullopt;
      i += 2;
    }
    const auto byte = static_cast<unsigned char>(c);
    // Checked after decoding, so an escaped control byte or backslash is refused just like a
    // literal one.
    if (byte < 0x20 || byte == 0x7F || c == '\\') return std::nullopt;
    key += c;
  }

  // Every segment must be a plain name.
  std::size_t start = 1;
  // Walks the key segment by segment from index 1, past the leading slash. A trailing slash leaves
  // an empty last segment and is refused. For example, "/a//b" fails on its empty segment and
  // "/a/../b" on "..".
  while (true) {
    const std::size_t end = key.find('/', start);
    const std::string_view segment =
        std::string_view(key).substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return key;
}

std::string media_type_for_key(std::string_view key) {
  // Compared case-insensitively with the last extension of the final path segment.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  const std::size_t slash = key.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // With dot > 0, a name that begins with its only dot, such as ".html", counts as having no
  // extension and gets application/octet-stream.
  if (dot != std::string_view::npos && dot > 0) {
    // Only the last extension counts: "app.min.JS" gives ".JS", which matches ".js".
    const std::string_view ext = name.substr(dot);
    for (const auto& [suffix, type] : kTypes) {
      if (iequals(ext, suffix)) return std::string(type);
    }
  }
  return "application/octet-stream";
}

std::string complete_policy(std::string_view policy, std::span<const CspScriptHash> hashes) {
  struct Directive {
    std::string name;
    std::string value;
  };
  std::vector<Directive> directives;
  std::size_t start = 0;
  // Parts are split on ';', and empty parts, such as those between two semicolons or after a final
  // one, are skipped.
  while (start <= policy.size()) {
    const std::size_t end = policy.find(';', start);
    const std::string_view part = trim(policy.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!part.empty()) {
      // The name runs up to the first space or tab, and the trimmed rest is kept whole as the
      // value.
      const std::size_t space = part.find_first_of(" \t");
      Directive d;
      d.name = std::string(part.substr(0, space));
      if (space != std::string_view::npos) d.value = std::string(trim(part.substr(space)));
      directives.push_back(std::move(d));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }

  auto find = [&](std::string_view name) -> Directive* {
    for (auto& d : directives) {
      if (iequals(d.name, name)) return &d;
    }
    return nullptr;
  };
  // Directives created here go to the end of the output, in the order the hashes first need them.
  auto add = [&](std::string_view name, std::string_view source) {
    Directive* d = find(name);
    if (d == nullptr) {
      const Directive* fallback = find("default-src");
      directives.push_back(Directive{std::string(name), fallback ? fallback->value : std::string()});
      d = &directives.back();
    }
    // 'none' cannot stand next to a source; a hash alone says the same and more.
    if (iequals(d->value, "'none'")) d->value.clear();
    // Skips a source whose text already appears in the value, so a repeated hash is added only
    // once.
    if (d->value.find(source) != std::string::npos) return;
    if (!d->value.empty()) d->value += ' ';
    d->value += source;
  };
  for (const auto& hash : hashes) {
    // For example, a script hash on "default-src 'self'" with no script-src gives "default-src
    // 'self'; script-src 'self'" followed by the hash source.
    add(hash.kind == CspScriptHash::Kind::script ? "script-src" : "style-src", hash.source);
  }

  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    // A directive that had no value in the policy is written back as its bare name.
    if (!d.value.empty()) out += ' ' + d.value;
  }
  return out;
}

}  // namespace quibrel::shell
