/*
 * Parses text of the form "major.minor.patch[-pre][+build]" into a SemanticVersion, failing with
 * one message that quotes the whole text. Build metadata after the first "+" is split off first,
 * then the pre-release after the first "-" of what remains, and last the three numeric parts.
 */
#include "context/application_context.h"

#include <charconv>

namespace quibrel {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A numeric part: "0", or digits without a leading zero, within 64 bits.
bool parse_number(std::string_view s, std::uint64_t& out) {
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  // from_chars reports out of range for a value past 2^64−1, such as "18446744073709551616", so
  // that part fails.
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
  return error == std::errc() && end == s.data() + s.size();
}

// Dot-separated identifiers, none empty; numeric ones in a pre-release take
// no leading zero.
bool parse_identifiers(std::string_view s, bool pre_release, std::vector<std::string>& out) {
  while (true) {
    const auto dot = s.find('.');
    const std::string_view id = s.substr(0, dot);
    if (id.empty()) return false;
    for (char c : id) {
      if (!is_identifier_char(c)) return false;
    }
    // Only pre-release numeric identifiers refuse a leading zero: "1.0.0-01" fails, while
    // "1.0.0+01" and "1.0.0-0a" pass.
    if (pre_release && all_digits(id) && id.size() > 1 && id[0] == '0') return false;
    out.emplace_back(id);
    if (dot == std::string_view::npos) return true;
    s.remove_prefix(dot + 1);
  }
}

}  // namespace

Outcome<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  const OutcomeMessage invalid{"invalid semantic version \"" + std::string(text) + "\""};
  SemanticVersion v;
  std::string_view rest = text;
  const auto plus = rest.find('+');
  // Splitting at "+" first keeps a "-" inside build metadata: "1.0.0+x-y" has the one build
  // identifier "x-y" and no pre-release.
  if (plus != std::string_view::npos) {
    if (!parse_identifiers(rest.substr(plus + 1), false, v.build)) return invalid;
    rest = rest.substr(0, plus);
  }
  const auto dash = rest.find('-');
  if (dash != std::string_view::npos) {
    if (!parse_identifiers(rest.substr(dash + 1), true, v.pre_release)) return invalid;
    rest = rest.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return invalid;
    if (!parse_number(rest.substr(0, dot), *parts[i])) return invalid;
    rest = i < 2 ? rest.substr(dot + 1) : std::string_view();
  }
  return v;
}

}  // namespace quibrel
