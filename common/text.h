#pragma once
// Portable text helpers: UTF-8/UTF-16 conversion, the texts that messages are
// built from (system error text, exit-status text, the description of a found
// value) and the quoting with escapes that those descriptions use.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quibrel {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD. Never fails.
std::string utf16_to_utf8_lossy(std::u16string_view units);

// UTF-16 to UTF-8; absent when the units hold an unpaired surrogate.
std::optional<std::string> utf16_to_utf8_strict(std::u16string_view units);

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// The code point whose UTF-8 begins at `i`, moving `i` past it; absent for an
// ill-formed sequence (overlong, surrogate, beyond U+10FFFF, cut short), with
// `i` moved past its longest ill-formed prefix, at least one byte.
std::optional<char32_t> decode_utf8_at(std::string_view text, std::size_t& i);

// "<message without trailing ASCII white space> (os error <code>)".
std::string format_system_error_text(std::string_view message, std::int32_t code);

// The message part when the system's message lookup itself failed.
std::string message_lookup_failed_text(std::int32_t code, std::uint32_t lookup_error);
std::string message_lookup_invalid_utf16_text(std::int32_t code);

// "exit code: 2"; with bit 31 set, "exit code: 0xc0000005".
std::string exit_status_text(std::uint32_t exit_code);

// The text between double quotes, with \\ \" \t \r \n \0 escaped and every
// other unprintable character or combining mark written as \u{<hex>}.
std::string quoted_with_escapes(std::string_view text);

// "None" when absent, else Some("<quoted_with_escapes>").
std::string describe_found_value(const std::optional<std::string>& value);

// Whether a code point is written as \u{...} inside quoted text: control,
// format, private-use, unassigned, separator (but the ASCII blank) and
// grapheme-extending characters.
bool needs_unicode_escape(char32_t code_point);

}  // namespace quibrel
