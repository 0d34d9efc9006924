#include "context/permissions.h"

namespace quibrel {
namespace {

// One step of a pattern: where it ends and whether it can match the byte c.
// `*` is handled by the matcher; every other step consumes exactly one byte.
struct Step {
  std::size_t end = 0;
  bool valid = true;
};

Step step_at(std::string_view p, std::size_t i) {
  if (p[i] == '\\') return i + 1 < p.size() ? Step{i + 2} : Step{i, false};
  if (p[i] != '[') return Step{i + 1};
  std::size_t j = i + 1;
  if (j < p.size() && (p[j] == '!' || p[j] == '^')) ++j;
  if (j < p.size() && p[j] == ']') ++j;  // a leading "]" is literal
  while (j < p.size() && p[j] != ']') {
    if (p[j] == '\\') {
      if (j + 1 >= p.size()) return Step{i, false};
      ++j;
    }
    ++j;
  }
  return j < p.size() ? Step{j + 1} : Step{i, false};
}

bool class_matches(std::string_view p, std::size_t i, std::size_t end, unsigned char c) {
  std::size_t j = i + 1;
  const bool negated = p[j] == '!' || p[j] == '^';
  if (negated) ++j;
  bool found = false;
  bool first = true;
  while (j < end - 1) {
    if (p[j] == ']' && !first) break;
    first = false;
    auto lo = static_cast<unsigned char>(p[j] == '\\' ? p[++j] : p[j]);
    ++j;
    auto hi = lo;
    if (j + 1 < end - 1 && p[j] == '-' && p[j + 1] != ']') {
      ++j;
      hi = static_cast<unsigned char>(p[j] == '\\' ? p[++j] : p[j]);
      ++j;
    }
    if (lo <= c && c <= hi) found = true;
  }
  return found != negated;
}

bool step_matches(std::string_view p, std::size_t i, std::size_t end, unsigned char c) {
  switch (p[i]) {
    case '?':
      return true;
    case '\\':
      return static_cast<unsigned char>(p[i + 1]) == c;
    case '[':
      return class_matches(p, i, end, c);
    default:
      return static_cast<unsigned char>(p[i]) == c;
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
    if (pi < p.size()) {
      const Step s = step_at(p, pi);
      if (step_matches(p, pi, s.end, static_cast<unsigned char>(text[ti]))) {
        pi = s.end;
        ++ti;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    pi = star_p;
    ti = ++star_t;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace quibrel
