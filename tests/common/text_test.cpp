/*
 * Checks the text helpers: UTF-16 and UTF-8 conversions with lossy and strict decoding, formatting
 * of system error text and exit status text, quoted descriptions of optional values with escapes,
 * and Windows path joining, mostly through tables of cases.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/text.h"
#include "common/windows_path.h"

namespace quibrel {
namespace {

TEST(Utf16, DecodesWithReplacementForUnpairedSurrogates) {
  struct Case {
    std::u16string units;
    std::string lossy;
    bool valid;
  };
  // The lossy result must match in every case. Strict decoding succeeds only where valid is true,
  // and only those cases must convert back to the same units.
  const Case cases[] = {
      {u"", "", true},
      {u"0.1.44", "0.1.44", true},
      {u"açılamadı", "açılamadı", true},
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80", true},              // a pair
      {u"a\xD800" u"b", "a\xEF\xBF\xBD" "b", false},            // lone high
      {u"a\xDC00", "a\xEF\xBF\xBD", false},                      // lone low
      {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", false},      // pair reversed
      {u"\xD83D", "\xEF\xBF\xBD", false},                        // high at the end
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3), true}, // NUL kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf16_to_utf8_lossy(c.units), c.lossy);
    EXPECT_EQ(utf16_to_utf8_strict(c.units).has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(utf8_to_utf16(c.lossy), c.units);
    }
  }
  // In the UTF-8 to UTF-16 direction, an invalid byte becomes one U+FFFD and decoding goes on with
  // the next byte.
  EXPECT_EQ(utf8_to_utf16("a\xFF" "b"), u"a\xFFFD" u"b");
  // Each of the three bytes becomes its own U+FFFD instead of one replacement for the whole
  // sequence.
  EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80"), u"\xFFFD\xFFFD\xFFFD");  // an encoded surrogate
}

// Only trailing ASCII whitespace (space, tab, LF, FF, CR) is trimmed, and " (os error N)" is
// appended even to empty text or negative codes.
TEST(SystemErrorText, TrimsTrailingAsciiWhiteSpaceThenAddsTheCode) {
  EXPECT_EQ(format_system_error_text("The system cannot find the file specified.\r\n", 2),
            "The system cannot find the file specified. (os error 2)");
  EXPECT_EQ(format_system_error_text("x \t\n\f\r", 5), "x (os error 5)");
  EXPECT_EQ(format_system_error_text(" x\u00a0", 5), " x\u00a0 (os error 5)");  // only ASCII
  EXPECT_EQ(format_system_error_text("", -1073741819), " (os error -1073741819)");
  EXPECT_EQ(format_system_error_text(message_lookup_failed_text(12345, 317), 12345),
            "OS Error 12345 (FormatMessageW() returned error 317) (os error 12345)");
  EXPECT_EQ(message_lookup_invalid_utf16_text(7), "OS Error 7 (FormatMessageW() returned invalid UTF-16)");
}

// Codes with bit 31 set print as lowercase hex after 0x; all others print in decimal, up to
// 2147483647.
TEST(ExitStatusText, DecimalUnlessBit31IsSet) {
  EXPECT_EQ(exit_status_text(0), "exit code: 0");
  EXPECT_EQ(exit_status_text(2), "exit code: 2");
  EXPECT_EQ(exit_status_text(0x7FFFFFFF), "exit code: 2147483647");
  EXPECT_EQ(exit_status_text(0x80000000), "exit code: 0x80000000");
  EXPECT_EQ(exit_status_text(0xC0000005), "exit code: 0xc0000005");
  EXPECT_EQ(exit_status_text(0xFFFFFFFF), "exit code: 0xffffffff");
}

TEST(DescribeFoundValue, NoneOrSomeWithEscapes) {
  const struct {
    std::optional<std::string> value;
    const char* expected;
  } cases[] = {
      {std::nullopt, "None"},
      {"", "Some(\"\")"},
      {"0.1.43", "Some(\"0.1.43\")"},
      {"0.1.44 ", "Some(\"0.1.44 \")"},
      {"a\\b\"c", "Some(\"a\\\\b\\\"c\")"},
      {std::string("\t\r\n\0", 4), "Some(\"\\t\\r\\n\\0\")"},
      {"\x01\x1f\x7f", "Some(\"\\u{1}\\u{1f}\\u{7f}\")"},
      {"'", "Some(\"'\")"},                                    // single quote as it is
      {"sürüm açılamadı", "Some(\"sürüm açılamadı\")"},        // printable letters as they are
      {"e\u0301", "Some(\"e\\u{301}\")"},                      // combining mark
      {"\u200b\u00a0\u2028", "Some(\"\\u{200b}\\u{a0}\\u{2028}\")"},  // format, spaces, separators
      {"\u200c", "Some(\"\\u{200c}\")"},                       // grapheme extender that is not a mark
      {"\xEF\xBF\xBD\U0001F600", "Some(\"\xEF\xBF\xBD\U0001F600\")"},  // printable beyond the BMP
      {"\U000E0001\U0010FFFF\uE000", "Some(\"\\u{e0001}\\u{10ffff}\\u{e000}\")"},
      {"\u0378", "Some(\"\\u{378}\")"},                        // unassigned
  };
  for (const auto& c : cases) EXPECT_EQ(describe_found_value(c.value), c.expected);
}

// A tail with its own drive, a UNC prefix or a device prefix replaces the base. A tail rooted with
// one separator keeps only the base's drive or share. A separator is added only when the base is
// not empty, not a bare drive and not already ending in one, so an empty tail leaves a trailing
// backslash.
TEST(WindowsPathJoin, FollowsTheSystemsRules) {
  const struct {
    const char* base;
    const char* tail;
    const char* expected;
  } cases[] = {
      {"C:\\Apps\\Demo", "app.exe", "C:\\Apps\\Demo\\app.exe"},
      {"C:\\Apps\\Demo\\", "app.exe", "C:\\Apps\\Demo\\app.exe"},
      {"C:/Apps/Demo/", "app.exe", "C:/Apps/Demo/app.exe"},
      {"C:\\Apps\\Demo", "bin\\app.exe", "C:\\Apps\\Demo\\bin\\app.exe"},
      {"C:\\Apps\\Demo", "D:\\other\\x.exe", "D:\\other\\x.exe"},
      {"C:\\Apps\\Demo", "C:app.exe", "C:app.exe"},
      {"C:\\Apps\\Demo", "\\\\server\\share\\x.exe", "\\\\server\\share\\x.exe"},
      {"C:\\Apps\\Demo", "\\\\?\\C:\\x.exe", "\\\\?\\C:\\x.exe"},
      {"C:\\Apps\\Demo", "\\\\.\\pipe\\x", "\\\\.\\pipe\\x"},
      {"C:\\Apps\\Demo", "\\x.exe", "C:\\x.exe"},
      {"C:\\Apps\\Demo", "/x.exe", "C:/x.exe"},
      {"\\\\server\\share\\Apps", "\\x.exe", "\\\\server\\share\\x.exe"},
      {"\\\\server\\share", "x.exe", "\\\\server\\share\\x.exe"},
      {"\\Apps", "\\x.exe", "\\x.exe"},
      {"", "app.exe", "app.exe"},
      {"C:", "app.exe", "C:app.exe"},
      {"C:\\", "app.exe", "C:\\app.exe"},
      {"Apps", "app.exe", "Apps\\app.exe"},
      {"C:\\Apps\\Demo", "", "C:\\Apps\\Demo\\"},
      {"C:\\Apps\\Demo\\", "", "C:\\Apps\\Demo\\"},
      {"C:\\Users\\u\\AppData\\Local\\Temp\\", "quibrel-setup-4321.exe",
       "C:\\Users\\u\\AppData\\Local\\Temp\\quibrel-setup-4321.exe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windows_path_join(c.base, c.tail), c.expected) << c.base << " + " << c.tail;
  }
}

}  // namespace
}  // namespace quibrel
