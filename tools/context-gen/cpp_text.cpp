/*
 * Spells byte strings, byte arrays and doubles as C++ source text for the generated context. Both
 * text forms are built on one quoted-literal writer and pass the byte count alongside the literal.
 */
#include "cpp_text.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace context_gen {
namespace {

// Each input byte becomes one printable character or one escape. `on_line` counts input bytes, not
// output characters. For example, the bytes A, line feed, 0x01 give `"A\n"` and then `"\001"` on
// the next line, and adjacent literals join back into one.
std::string string_literal(std::string_view bytes) {
  constexpr std::size_t kLine = 96;
  std::string out = "\"";
  std::size_t on_line = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\' || c == '?') {  // "?" escaped: no trigraph ever forms
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char buf[5];
      // Always three octal digits: a shorter escape followed by a digit byte would swallow that
      // digit.
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
    ++on_line;
    // Break after a line feed or when the line is long, never inside an escape.
    if ((c == '\n' || on_line >= kLine) && i + 1 < bytes.size()) {
      out += "\"\n    \"";
      on_line = 0;
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string string_view_expr(std::string_view bytes) {
  return "std::string_view(" + string_literal(bytes) + ", " + std::to_string(bytes.size()) + ")";
}

std::string string_expr(std::string_view bytes) {
  return "std::string(" + string_literal(bytes) + ", " + std::to_string(bytes.size()) + ")";
}

std::string byte_list(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Each byte takes five characters, plus a line prefix every 16 bytes.
  out.reserve(bytes.size() * 6);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out += "\n    ";
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02x,", bytes[i]);
    out += buf;
  }
  out += '\n';
  return out;
}

std::string double_literal(double value) {
  if (!std::isfinite(value)) throw std::invalid_argument("not a finite number");
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", value);
  std::string text = buf;
  // `%.17g` prints 3 as "3", which would be an integer literal, so ".0" is added to give 3.0; 0.5
  // and 1e+20 are left unchanged.
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

}  // namespace context_gen
