// The Windows resources as the built executable carries them: icon group,
// version block and manifest, read back through the system's own calls.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "common/version.h"

namespace {

// Every resource lookup through the fixture asks for this one language, US English, identifier
// 1033.
constexpr WORD kLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
static_assert(kLanguage == 1033);

// Turns a number into the integer form of a resource name, as MAKEINTRESOURCEW does.
const wchar_t* id(WORD value) { return reinterpret_cast<const wchar_t*>(static_cast<ULONG_PTR>(value)); }

std::wstring widen(const char* text) {
  std::wstring wide;
  // Each byte becomes one wide character of the same value.
  for (; *text; ++text) wide += static_cast<wchar_t>(static_cast<unsigned char>(*text));
  return wide;
}

const std::wstring kExe = widen(QUIBREL_RESOURCE_EXE);

class Image : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loading as a data file maps the executable for its resources without running its code.
    module_ = LoadLibraryExW(kExe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << "cannot open " << QUIBREL_RESOURCE_EXE << ", error " << GetLastError();
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  // The bytes of a resource in language 1033; empty when it is missing.
  std::span<const std::uint8_t> resource(const wchar_t* type, WORD name) const {
    HRSRC found = FindResourceExW(module_, type, id(name), kLanguage);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    if (loaded == nullptr) return {};
    // The span points into the mapped module and stays valid until TearDown frees it.
    return {static_cast<const std::uint8_t*>(LockResource(loaded)), SizeofResource(module_, found)};
  }

  HMODULE module_ = nullptr;
};

std::uint32_t read16(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | std::uint32_t{b[at + 1]} << 8; }
std::uint32_t read32(std::span<const std::uint8_t> b, std::size_t at) { return read16(b, at) | read16(b, at + 2) << 16; }
std::uint32_t read32_big(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Reads a whole file as bytes; a missing file gives an empty vector, which the size check below
// catches.
std::vector<std::uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(Image, IconGroupHasSixPngImagesFromTheIconFile) {
  const auto group = resource(MAKEINTRESOURCEW(14), 32512);  // RT_GROUP_ICON
  // The group holds a 6-byte header and a 14-byte entry per image. Entries are two bytes shorter
  // than the file's 16 because the 4-byte data offset becomes a 2-byte resource identifier at +12.
  ASSERT_EQ(group.size(), 6u + 6u * 14u);
  EXPECT_EQ(read16(group, 0), 0u);
  EXPECT_EQ(read16(group, 2), 1u);
  ASSERT_EQ(read16(group, 4), 6u);

  const std::vector<std::uint8_t> file = read_file(QUIBREL_ICON_FILE);
  ASSERT_GE(file.size(), 6u + 6u * 16u) << "cannot read " << QUIBREL_ICON_FILE;

  const std::uint32_t sides[] = {16, 24, 32, 48, 64, 256};
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    const std::size_t at = 6 + i * 14;
    EXPECT_EQ(group[at], sides[i] & 0xFF) << "width (0 for 256)";
    EXPECT_EQ(group[at + 1], sides[i] & 0xFF) << "height (0 for 256)";
    EXPECT_EQ(read16(group, at + 4), 1u) << "planes";
    EXPECT_EQ(read16(group, at + 6), 32u) << "bits per pixel";
    // The images are numbered 1 to 6 in the order of the sides.
    const auto icon_id = static_cast<WORD>(read16(group, at + 12));
    EXPECT_EQ(icon_id, i + 1);

    const auto image = resource(MAKEINTRESOURCEW(3), icon_id);  // RT_ICON
    // The group's size field at +8 must equal the size of the icon resource it names.
    ASSERT_EQ(image.size(), read32(group, at + 8));
    ASSERT_GE(image.size(), 33u);
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::memcmp(image.data(), kSignature, 8), 0) << "a PNG stream";
    EXPECT_EQ(std::memcmp(image.data() + 12, "IHDR", 4), 0);
    EXPECT_EQ(read32_big(image, 16), sides[i]);
    EXPECT_EQ(read32_big(image, 20), sides[i]);
    EXPECT_EQ(image[24], 8) << "bit depth";
    EXPECT_EQ(image[25], 6) << "colour type RGBA";

    // The very bytes of the icon file's entry.
    const std::uint32_t size = read32(file, 6 + i * 16 + 8);
    const std::uint32_t offset = read32(file, 6 + i * 16 + 12);
    // The file's own directory, at 6 + i x 16, locates the matching entry, which must equal the
    // resource byte for byte.
    ASSERT_LE(std::size_t{offset} + size, file.size());
    ASSERT_EQ(size, image.size());
    EXPECT_EQ(std::memcmp(file.data() + offset, image.data(), size), 0);
  }
}

TEST(VersionBlock, FixedPartStringsAndTranslation) {
  // Reads the executable's whole version block; a size of 0 means it has none.
  const DWORD size = GetFileVersionInfoSizeW(kExe.c_str(), nullptr);
  ASSERT_GT(size, 0u) << "no version block, error " << GetLastError();
  std::vector<std::uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(kExe.c_str(), 0, size, block.data()));

  void* data = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &data, &length));
  // The root query returns the fixed part, which must be exactly the size of VS_FIXEDFILEINFO. It
  // is copied out before its fields are read.
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, data, sizeof fixed);
  // The high word holds the first part and the low word the second. A version 0.1.44 gives MS
  // 0x00000001 and LS 0x002C0000, and the fourth part is always 0.
  const DWORD ms = QUIBREL_VERSION_MAJOR << 16 | QUIBREL_VERSION_MINOR;
  const DWORD ls = QUIBREL_VERSION_PATCH << 16 | 0;
  EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed.dwFileVersionMS, ms);
  EXPECT_EQ(fixed.dwFileVersionLS, ls);
  EXPECT_EQ(fixed.dwProductVersionMS, ms);
  EXPECT_EQ(fixed.dwProductVersionLS, ls);
  EXPECT_EQ(fixed.dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed.dwFileFlags, 0u);
  EXPECT_EQ(fixed.dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
  EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed.dwFileSubtype, 0u);

  // The translation pair is a language word followed by a code-page word; written together in hex
  // they form the string table key 000004b0 used below.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &data, &length));
  ASSERT_EQ(length, 4u);
  const auto* translation = static_cast<const WORD*>(data);
  EXPECT_EQ(translation[0], 0x0000);
  EXPECT_EQ(translation[1], 0x04B0);

  const std::wstring version = widen(quibrel::kSetupVersion);
  struct Entry {
    const wchar_t* key;
    std::wstring value;
  };
  const Entry entries[] = {
      {L"CompanyName", L"quibrel"},     {L"FileDescription", L"Quibrel Setup"}, {L"FileVersion", version},
      {L"ProductName", L"Quibrel Setup"}, {L"ProductVersion", version},
  };
  for (const auto& e : entries) {
    // Each string must be present and match exactly; both version strings come from kSetupVersion.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\000004b0\\") + e.key;
    ASSERT_TRUE(VerQueryValueW(block.data(), path.c_str(), &data, &length)) << "missing string";
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(data)), e.value);
  }
}

TEST_F(Image, VersionBlockAndManifestAreInLanguage1033) {
  // Both the version block and the manifest must exist under name 1 in language 1033.
  EXPECT_FALSE(resource(MAKEINTRESOURCEW(16), 1).empty()) << "RT_VERSION 1";
  EXPECT_FALSE(resource(MAKEINTRESOURCEW(24), 1).empty()) << "RT_MANIFEST 1";
}

// Enumeration callback: the last argument carries the counter's address, and returning TRUE moves
// on to the next name.
BOOL CALLBACK count_name(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

TEST_F(Image, ManifestOnlyAsksForCommonControls6) {
  int manifests = 0;
  // Counts every manifest name in the module, so a second manifest under another name fails the
  // check.
  EnumResourceNamesW(module_, MAKEINTRESOURCEW(24), count_name, reinterpret_cast<LONG_PTR>(&manifests));
  EXPECT_EQ(manifests, 1) << "exactly one manifest";

  const auto bytes = resource(MAKEINTRESOURCEW(24), 1);
  const std::string text(bytes.begin(), bytes.end());
  for (const char* wanted :
       {"<dependentAssembly>", "type=\"win32\"", "name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
        "processorArchitecture=\"*\"", "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\""})
    EXPECT_NE(text.find(wanted), std::string::npos) << wanted;
  // None of these keys may appear anywhere in the text, so the manifest sets no execution level
  // and no DPI awareness.
  for (const char* unwanted : {"requestedExecutionLevel", "trustInfo", "dpiAware", "dpiAwareness"})
    EXPECT_EQ(text.find(unwanted), std::string::npos) << unwanted;
  std::size_t dependencies = 0;
  // Searching again from one past each match counts every occurrence of <dependency>, and there
  // must be exactly one.
  for (std::size_t at = text.find("<dependency>"); at != std::string::npos; at = text.find("<dependency>", at + 1))
    ++dependencies;
  EXPECT_EQ(dependencies, 1u);
}

}  // namespace
