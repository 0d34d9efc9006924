#pragma once
// A private uninstall record and temporary folder for each test, and ways to
// plant values in the record as an installer would.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/platform/within_a_bound.h"

namespace quibrel::test {

// For the life of one test case. Windows: the test program's prefix is its
// own; the uninstall key is emptied. POSIX: XDG_CONFIG_HOME and TMPDIR point
// at fresh folders, removed at the end with what the case left in them, and
// both variables are put back.
class PrivateEnvironment {
 public:
  PrivateEnvironment();
  ~PrivateEnvironment();
  PrivateEnvironment(const PrivateEnvironment&) = delete;
  PrivateEnvironment& operator=(const PrivateEnvironment&) = delete;

 private:
#ifndef _WIN32
  std::optional<std::string> saved_config_;
  std::optional<std::string> saved_temp_;
  std::string config_;
  std::string temp_;
#endif
};

// Plants a REG_SZ value with exactly these data bytes.
void put_value_bytes(std::string_view name, const std::vector<std::uint8_t>& bytes);
// Plants a REG_SZ value of these UTF-16 units and a terminating NUL.
void put_text_value(std::string_view name, std::u16string_view units);
// Plants a REG_DWORD value.
void put_dword_value(std::string_view name, std::uint32_t value);
#ifdef _WIN32
// Plants a REG_EXPAND_SZ value of these UTF-16 units and a terminating NUL.
void put_expandable_text_value(std::string_view name, std::u16string_view units);
#else
// Plants a FIFO where the record keeps the REG_SZ value's file.
void put_fifo_value(std::string_view name);
#endif

}  // namespace quibrel::test
