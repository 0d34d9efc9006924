#pragma once
// Spelling values as C++ source text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace context_gen {

// Every text the generator emits goes through one of these two: the literal
// carries its length, so a NUL inside it is kept, not read as its end.
// Bytes outside printable ASCII are octal escapes, which never run into the
// next character; long texts are split into lines of modest length.

// std::string_view(<literal>, <size>), usable in constant data.
std::string string_view_expr(std::string_view bytes);

// std::string(<literal>, <size>), for texts the context owns.
std::string string_expr(std::string_view bytes);

// The body of a brace initialiser of unsigned bytes, 16 to a line.
std::string byte_list(std::span<const std::uint8_t> bytes);

// A double literal that reads back as exactly this value.
std::string double_literal(double value);

}  // namespace context_gen
