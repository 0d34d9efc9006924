/*
 * Plants uninstall-record values as an installer would and gives each test case a private place
 * for them. On Windows the values go through the registry API under HKEY_CURRENT_USER at
 * kUninstallKey. On POSIX each value is a file named "name.type" in a folder under
 * XDG_CONFIG_HOME/registry/HKEY_CURRENT_USER, with the key's backslashes turned into folder
 * separators. A PrivateEnvironment must exist before any put on POSIX, because key_folder reads
 * the XDG_CONFIG_HOME that it sets. Text values on both platforms pass through text_bytes, so both
 * hold the same little-endian UTF-16 bytes.
 */
#include "record_fixture.h"

#include <gtest/gtest.h>

#include "runner/uninstall.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#endif

namespace quibrel::test {
namespace {

// Each unit goes in low byte first, and two zero bytes are added as the terminator: u"ab" gives 61
// 00 62 00 00 00. Units are copied as they stand, so unpaired surrogates and inner NULs reach the
// record unchanged. Empty input gives only the terminator.
std::vector<std::uint8_t> text_bytes(std::u16string_view units) {
  std::vector<std::uint8_t> bytes;
  for (char16_t u : units) {
    bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

#ifdef _WIN32

// Each char becomes one wchar_t of the same value.
std::wstring wide(std::string_view s) { return std::wstring(s.begin(), s.end()); }  // ASCII

// The key is created if it is missing. A failed ASSERT returns from this void function, so nothing
// is set when the key cannot be opened.
void put(std::string_view name, DWORD type, const std::vector<std::uint8_t>& bytes) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, wide(kUninstallKey).c_str(), 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, wide(name).c_str(), 0, type, bytes.data(),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

#else

// With the key's backslashes made slashes, a key A\B becomes the folder
// .../registry/HKEY_CURRENT_USER/A/B.
std::filesystem::path key_folder() {
  std::filesystem::path folder = std::getenv("XDG_CONFIG_HOME");
  folder /= "registry/HKEY_CURRENT_USER";
  std::string key = kUninstallKey;
  for (char& c : key) c = c == '\\' ? '/' : c;
  return folder / key;
}

// The type rides in the file's extension, e.g. "Value.sz". Opening with "wb" truncates an earlier
// file, so planting a value again replaces it, and empty bytes leave an empty file.
void put(std::string_view name, std::string_view type, const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path folder = key_folder();
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / (std::string(name) + "." + std::string(type));
  std::FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

// mkdtemp overwrites the XXXXXX in place, so the pattern becomes the new folder's name.
// ADD_FAILURE is used here because ASSERT cannot return from a function that gives a string.
std::string fresh_folder(const char* what) {
  std::string pattern = std::filesystem::temp_directory_path() / (std::string("quibrel-test-") + what + ".XXXXXX");
  const char* made = mkdtemp(pattern.data());
  if (!made) ADD_FAILURE() << "mkdtemp failed";
  return pattern;
}

#endif

}  // namespace

#ifdef _WIN32
// The whole key tree is deleted so that each case starts with no record, while the destructor
// leaves what the case planted.
PrivateEnvironment::PrivateEnvironment() { RegDeleteTreeW(HKEY_CURRENT_USER, wide(kUninstallKey).c_str()); }
PrivateEnvironment::~PrivateEnvironment() = default;
#else
namespace {

// Unset and empty are kept apart, so that put_back can restore an unset variable by unsetting it.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void put_back(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

// Members initialise in declaration order, so both variables are saved before they are changed.
// Both folders are made while TMPDIR still names the outer temporary folder.
PrivateEnvironment::PrivateEnvironment()
    : saved_config_(variable("XDG_CONFIG_HOME")),
      saved_temp_(variable("TMPDIR")),
      config_(fresh_folder("config")),
      temp_(fresh_folder("temp")) {
  setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  setenv("TMPDIR", temp_.c_str(), 1);
}

// The variables are restored first. The removals report errors through the error_code, so the
// destructor never throws.
PrivateEnvironment::~PrivateEnvironment() {
  put_back("XDG_CONFIG_HOME", saved_config_);
  put_back("TMPDIR", saved_temp_);
  std::error_code ignored;
  std::filesystem::remove_all(config_, ignored);
  std::filesystem::remove_all(temp_, ignored);
}
#endif

// No terminator is added, so a test can plant data that lacks its NUL or has extra bytes.
void put_value_bytes(std::string_view name, const std::vector<std::uint8_t>& bytes) {
#ifdef _WIN32
  put(name, REG_SZ, bytes);
#else
  put(name, "sz", bytes);
#endif
}

void put_text_value(std::string_view name, std::u16string_view units) {
  put_value_bytes(name, text_bytes(units));
}

#ifdef _WIN32
void put_expandable_text_value(std::string_view name, std::u16string_view units) {
  put(name, REG_EXPAND_SZ, text_bytes(units));
}
#else
// Reading a FIFO blocks until a writer opens it, so a reader of this value may never return
// without something like within_a_bound.
void put_fifo_value(std::string_view name) {
  const std::filesystem::path folder = key_folder();
  std::filesystem::create_directories(folder);
  ASSERT_EQ(mkfifo((folder / (std::string(name) + ".sz")).c_str(), 0600), 0);
}
#endif

// Four bytes, least significant first: 44 becomes 2C 00 00 00.
void put_dword_value(std::string_view name, std::uint32_t value) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
#ifdef _WIN32
  put(name, REG_DWORD, bytes);
#else
  put(name, "dword", bytes);
#endif
}

}  // namespace quibrel::test
