/*
 * Converts between UTF-16 and UTF-8 by way of single code points, and builds the texts that
 * messages are made from. decode_utf8_at is the one UTF-8 validator; next_code_point wraps it with
 * U+FFFD substitution, and utf8_to_utf16 and quoted_with_escapes read their input through that.
 * append_utf8 writes each code point of UTF-8 output. quoted_with_escapes applies a fixed set of
 * short escapes first, then asks needs_unicode_escape, a binary search over a table of code point
 * ranges.
 */
#include "text.h"

#include <array>
#include <cstdio>

namespace quibrel {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Picks one to four bytes by magnitude; U+00E9 gives 0xC3 0xA9. No check is made, so callers pass
// at most U+10FFFF and no surrogate.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decodes UTF-16; returns false at the first unpaired surrogate when strict.
bool decode_utf16(std::u16string_view units, std::string& out, bool strict) {
  // Each unit yields at least one byte, so this never reserves more than the result needs.
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (is_high_surrogate(u) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and both units are consumed.
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                          (static_cast<char32_t>(units[i + 1]) - 0xDC00);
      append_utf8(out, cp);
      ++i;
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
      if (strict) return false;
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, u);
    }
  }
  return true;
}

// Decodes one code point of UTF-8 at `i`, advancing it; an invalid sequence
// gives U+FFFD.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  return decode_utf8_at(s, i).value_or(kReplacement);
}

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Code points written as \u{...}: the general categories Cc, Cf, Cs, Co, Cn,
// Zl, Zp and Zs (less U+0020) together with Grapheme_Extend, after Unicode 14
// (made by tools/unicode/escaped_code_points.py).
constexpr CodePointRange kEscapedRanges[] = {
#include "escaped_code_points.inc"
};

}  // namespace

// The caller must have i < s.size(), since the lead byte is read unchecked.
std::optional<char32_t> decode_utf8_at(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  std::size_t length = 0;
  char32_t cp = 0;
  // Narrowing the second byte's range rejects overlong forms, surrogates and values above
  // U+10FFFF.
  unsigned char min2 = 0x80, max2 = 0xBF;
  // C0 and C1 are left out because they could only begin overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0Fu;
    if (lead == 0xE0) min2 = 0xA0;
    if (lead == 0xED) max2 = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07u;
    if (lead == 0xF0) min2 = 0x90;
    if (lead == 0xF4) max2 = 0x8F;
  } else {
    ++i;
    return std::nullopt;
  }
  std::size_t k = i + 1;
  for (std::size_t n = 1; n < length; ++n, ++k) {
    const unsigned char lo = n == 1 ? min2 : 0x80, hi = n == 1 ? max2 : 0xBF;
    if (k >= s.size() || byte(k) < lo || byte(k) > hi) {
      // `i` stops on the offending byte, so it is read again as a new lead; for E2 82 41, `i`
      // moves two bytes and the 41 decodes next as 'A'.
      i = k;
      return std::nullopt;
    }
    cp = (cp << 6) | (byte(k) & 0x3Fu);
  }
  i = k;
  return cp;
}

std::string utf16_to_utf8_lossy(std::u16string_view units) {
  std::string out;
  decode_utf16(units, out, false);
  return out;
}

std::optional<std::string> utf16_to_utf8_strict(std::u16string_view units) {
  std::string out;
  if (!decode_utf16(units, out, true)) return std::nullopt;
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = next_code_point(text, i);
    // Above the BMP a surrogate pair is written; U+1F600 gives D83D DE00.
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Only trailing space, tab, LF, FF and CR are trimmed; white space inside the message is kept.
std::string format_system_error_text(std::string_view message, std::int32_t code) {
  std::size_t end = message.size();
  while (end > 0) {
    const char c = message[end - 1];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') break;
    --end;
  }
  std::string out(message.substr(0, end));
  out += " (os error ";
  out += std::to_string(code);
  out += ')';
  return out;
}

std::string message_lookup_failed_text(std::int32_t code, std::uint32_t lookup_error) {
  return "OS Error " + std::to_string(code) + " (FormatMessageW() returned error " +
         std::to_string(lookup_error) + ")";
}

std::string message_lookup_invalid_utf16_text(std::int32_t code) {
  return "OS Error " + std::to_string(code) + " (FormatMessageW() returned invalid UTF-16)";
}

std::string exit_status_text(std::uint32_t exit_code) {
  if (exit_code & 0x80000000u) {
    std::array<char, 16> hex{};
    std::snprintf(hex.data(), hex.size(), "%x", static_cast<unsigned>(exit_code));
    return std::string("exit code: 0x") + hex.data();
  }
  return "exit code: " + std::to_string(exit_code);
}

bool needs_unicode_escape(char32_t code_point) {
  // Binary search over the half-open index range [lo, hi); it relies on the ranges being sorted
  // and not overlapping.
  std::size_t lo = 0, hi = std::size(kEscapedRanges);
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (kEscapedRanges[mid].last < code_point) {
      lo = mid + 1;
    } else if (kEscapedRanges[mid].first > code_point) {
      hi = mid;
    } else {
      return true;
    }
  }
  return false;
}

std::string quoted_with_escapes(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = next_code_point(text, i);
    switch (cp) {
      // The `continue` leaves the switch and moves to the next code point, so these characters
      // never reach the table lookup.
      case U'\\': out += "\\\\"; continue;
      case U'"': out += "\\\""; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\0': out += "\\0"; continue;
      default: break;
    }
    if (needs_unicode_escape(cp)) {
      std::array<char, 16> hex{};
      std::snprintf(hex.data(), hex.size(), "%x", static_cast<unsigned>(cp));
      out += "\\u{";
      out += hex.data();
      out += '}';
    } else {
      // An ill-formed byte sequence in the input has already become U+FFFD, which is written or
      // escaped as the table decides.
      append_utf8(out, cp);
    }
  }
  out += '"';
  return out;
}

std::string describe_found_value(const std::optional<std::string>& value) {
  if (!value) return "None";
  return "Some(" + quoted_with_escapes(*value) + ")";
}

}  // namespace quibrel
