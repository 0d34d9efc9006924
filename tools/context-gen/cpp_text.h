#pragma once
// Spelling values as C++ source text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace context_gen {

// A string literal holding exactly these bytes, split into lines of modest
// length. Bytes outside printable ASCII are octal escapes, which never run
// into the next character.
std::string string_literal(std::string_view bytes);

// std::string_view(<literal>, <size>): keeps any byte, including NUL.
std::string string_view_expr(std::string_view bytes);

// The body of a brace initialiser of unsigned bytes, 16 to a line.
std::string byte_list(std::span<const std::uint8_t> bytes);

// A double literal that reads back as exactly this value.
std::string double_literal(double value);

}  // namespace context_gen
