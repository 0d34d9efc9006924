#include "context/permissions.h"

#include "common/text.h"

namespace quibrel {
namespace {

// Patterns and texts are UTF-8 and match character by character. A byte that
// begins no well-formed sequence is a character of its own, equal only to
// the same byte: values past the last code point keep it apart.
constexpr char32_t kStrayByte = 0x110000;

struct Char {
  char32_t value;
  std::size_t size;
};

Char char_at(std::string_view s, std::size_t i) {
  std::size_t next = i;
  if (const auto value = decode_utf8_at(s, next)) return Char{*value, next - i};
  return Char{kStrayByte + static_cast<unsigned char>(s[i]), 1};
}

// One step of a pattern: where it ends. `*` is handled by the matcher; every
// other step consumes exactly one character of the text.
struct Step {
  std::size_t end = 0;
  bool valid = true;
};

Step step_at(std::string_view p, std::size_t i) {
  if (p[i] == '\\') return i + 1 < p.size() ? Step{i + 1 + char_at(p, i + 1).size} : Step{i, false};
  if (p[i] != '[') return Step{i + char_at(p, i).size};
  std::size_t j = i + 1;
  if (j < p.size() && (p[j] == '!' || p[j] == '^')) ++j;
  if (j < p.size() && p[j] == ']') ++j;  // a leading "]" is literal
  while (j < p.size() && p[j] != ']') {
    if (p[j] == '\\') {
      if (j + 1 >= p.size()) return Step{i, false};
      ++j;
    }
    j += char_at(p, j).size;
  }
  return j < p.size() ? Step{j + 1} : Step{i, false};
}

// The class p[i, end), "[" and "]" included, against the character c.
bool class_matches(std::string_view p, std::size_t i, std::size_t end, char32_t c) {
  std::size_t j = i + 1;
  const std::size_t close = end - 1;
  const bool negated = p[j] == '!' || p[j] == '^';
  if (negated) ++j;
  // A member: an escaped or plain character, moving j past it.
  const auto member = [&] {
    if (p[j] == '\\') ++j;
    const Char m = char_at(p, j);
    j += m.size;
    return m.value;
  };
  bool found = false;
  bool first = true;
  while (j < close) {
    if (p[j] == ']' && !first) break;
    first = false;
    const char32_t lo = member();
    char32_t hi = lo;
    if (j + 1 < close && p[j] == '-' && p[j + 1] != ']') {
      ++j;
      hi = member();
    }
    if (lo <= c && c <= hi) found = true;
  }
  return found != negated;
}

bool step_matches(std::string_view p, std::size_t i, std::size_t end, char32_t c) {
  switch (p[i]) {
    case '?':
      return true;
    case '\\':
      return char_at(p, i + 1).value == c;
    case '[':
      return class_matches(p, i, end, c);
    default:
      return char_at(p, i).value == c;
  }
}

}  // namespace

Outcome<GlobPattern> GlobPattern::compile(std::string_view source) {
  for (std::size_t i = 0; i < source.size();) {
    if (source[i] == '*') {
      ++i;
      continue;
    }
    const Step s = step_at(source, i);
    if (!s.valid) {
      return OutcomeMessage{"invalid glob pattern \"" + std::string(source) + "\": " +
                            (source[i] == '\\' ? "it ends in an escape" : "a \"[\" is never closed")};
    }
    i = s.end;
  }
  return GlobPattern(std::string(source));
}

bool GlobPattern::matches(std::string_view text) const noexcept {
  const std::string_view p = source_;
  std::size_t pi = 0, ti = 0;
  // Where to resume after the last "*": the pattern after it, and the text
  // position it has swallowed up to.
  std::size_t star_p = std::string_view::npos, star_t = 0;
  while (ti < text.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star_p = ++pi;
      star_t = ti;
      continue;
    }
    const Char c = char_at(text, ti);
    if (pi < p.size()) {
      const Step s = step_at(p, pi);
      if (step_matches(p, pi, s.end, c.value)) {
        pi = s.end;
        ti += c.size;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    pi = star_p;
    star_t += char_at(text, star_t).size;
    ti = star_t;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace quibrel
