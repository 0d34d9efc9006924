/*
 * Tests the setup runner: reading uninstall-record values, joining InstallLocation and
 * MainBinaryName, writing an installer payload to a temporary file named after the process id, the
 * silent install that runs it and judges its exit and the record it leaves, the interactive start,
 * and the entry's choice between window and classic installer. Every fixture derives from Runner,
 * which owns a PrivateEnvironment, so the record and temporary folder are fresh for each case.
 * Test installers come as byte spans from test_installers functions. Many failure cases require
 * that run_silent_install and run_classic_installer give exactly the message that
 * write_payload_to_temp gave.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/version.h"
#include "platform/files.h"
#include "platform/system_error.h"
#include "record_fixture.h"
#include "runner/installer.h"
#include "runner/payload.h"
#include "runner/setup_main.h"
#include "runner/uninstall.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h:
#include <tlhelp32.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

#include <cerrno>
#endif

namespace quibrel {

namespace test_installers {
std::span<const std::byte> exit2();
std::span<const std::byte> no_version();
std::span<const std::byte> old_version();
std::span<const std::byte> quoted_version();
std::span<const std::byte> blank_version();
std::span<const std::byte> no_binary();
std::span<const std::byte> folder_binary();
std::span<const std::byte> missing_binary();
std::span<const std::byte> nul_in_location();
std::span<const std::byte> ok();
#ifdef _WIN32
std::span<const std::byte> status_violation();
#else
std::span<const std::byte> terminated();
#endif
#ifdef QUIBREL_TEST_HAS_STAND_IN
std::span<const std::byte> stand_in();
#endif
}  // namespace test_installers

namespace {

using std::string_literals::operator""s;

// environment_ is built before the test body and destroyed after it, which restores the variables
// and removes what the case planted.
class Runner : public testing::Test {
 protected:
  test::PrivateEnvironment environment_;
};

// Reads the whole file in binary mode and converts each char to a byte for comparison with payload
// spans.
std::vector<std::byte> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
  return bytes;
}

// Sizes are compared first because std::equal with three iterators reads b only as far as a's
// length.
bool same_bytes(const std::vector<std::byte>& a, std::span<const std::byte> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// A view over the string's bytes without a terminator. It is valid only while the string lives, so
// a temporary passed in lasts only to the end of the full expression.
std::span<const std::byte> as_bytes(const std::string& s) {
  return std::as_bytes(std::span<const char>(s.data(), s.size()));
}

// --- The uninstall record -------------------------------------------------

// How a value is stored: as installers write it, without the terminating
// NUL, with one stray byte after the NUL, or (the record on POSIX) as a FIFO
// in place of the value's file.
enum class Stored { terminated, unterminated, stray_byte, fifo };

// stored absent means no value is planted; expected absent means the read must give nullopt.
struct ReadCase {
  const char* what;
  std::optional<std::u16string> stored;  // absent: the value is not there
  std::optional<std::string> expected;
  Stored how = Stored::terminated;
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }
};

class ReadUninstallValue : public Runner, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadUninstallValue, ReadsAsTheRegistryGivesIt) {
  const ReadCase& c = GetParam();
  // Planting "Other" makes the key exist, so missing_value tests a missing value under an existing
  // key rather than a missing key.
  test::put_text_value("Other", u"x");  // the key exists
  if (c.stored) {
    switch (c.how) {
      case Stored::terminated:
        test::put_text_value("Value", *c.stored);
        break;
      case Stored::unterminated:
      case Stored::stray_byte: {
        // These are the same bytes text_bytes makes, without the terminator. stray_byte adds the
        // NUL pair and then one byte, so "0.1.44" goes from 12 bytes to 15.
        std::vector<std::uint8_t> bytes;
        for (char16_t u : *c.stored) {
          bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
          bytes.push_back(static_cast<std::uint8_t>(u >> 8));
        }
        if (c.how == Stored::stray_byte) bytes.insert(bytes.end(), {0, 0, 'x'});
        test::put_value_bytes("Value", bytes);
        break;
      }
      // The stored text is unused here. This case appears only in the POSIX table.
      case Stored::fifo:
#ifndef _WIN32
        test::put_fifo_value("Value");
#endif
        break;
    }
  }
  // A FIFO value would block a plain read for ever, so the read runs under within_a_bound and must
  // both end and give the expected value.
  const auto read = test::within_a_bound([] { return read_uninstall_value("Value"); });
  ASSERT_TRUE(read.has_value()) << "the read did not end";
  EXPECT_EQ(*read, c.expected);
}

// The cases show several rules. Quotes are stripped from both ends, even when repeated, while
// inner quotes and surrounding blanks stay. An unpaired surrogate is replaced rather than failing
// the read. A surrogate pair becomes one four-byte UTF-8 sequence. 2047 units read back and 2048
// read absent, with or without the NUL.
const ReadCase kReadCases[] = {
    {"missing_value", std::nullopt, std::nullopt},
    {"plain", u"0.1.44", "0.1.44"},
    {"empty", u"", ""},
    {"quoted", u"\"C:\\Apps\\Demo\"", "C:\\Apps\\Demo"},
    {"only_quotes", u"\"\"\"", ""},
    {"one_quote", u"\"", ""},
    {"inner_quote", u"a\"b", "a\"b"},
    {"quotes_repeated_at_ends", u"\"\"a\"b\"\"", "a\"b"},
    {"blanks_stay", u" 0.1.44\t ", " 0.1.44\t "},
    {"unpaired_surrogate", u"a\xD800" u"b", "a\xEF\xBF\xBD" "b"},
    {"paired_surrogates", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
    {"turkish", u"kurulum açılamadı", "kurulum açılamadı"},
    {"longest_that_fits", std::u16string(2047, u'v'), std::string(2047, 'v')},
    {"one_unit_too_long", std::u16string(2048, u'v'), std::nullopt},
    {"far_too_long", std::u16string(5000, u'v'), std::nullopt},
    // The registry adds the NUL that the stored data lacks.
    {"missing_nul", u"0.1.44", "0.1.44", Stored::unterminated},
    {"empty_without_nul", u"", "", Stored::unterminated},
    {"longest_without_nul_that_fits", std::u16string(2047, u'v'), std::string(2047, 'v'),
     Stored::unterminated},
    {"no_room_for_the_missing_nul", std::u16string(2048, u'v'), std::nullopt,
     Stored::unterminated},
    // An odd byte count halves down: the stray byte is dropped, the NUL ends it.
    {"stray_byte_after_the_nul", u"0.1.44", "0.1.44", Stored::stray_byte},
#ifndef _WIN32
    {"fifo_in_place_of_the_value", u"", std::nullopt, Stored::fifo},
#endif
};

// PrintToStringParamName uses each case's PrintTo, so the what field names the case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadUninstallValue, testing::ValuesIn(kReadCases),
    testing::PrintToStringParamName());

// With no key at all, both the value read and the program path give nullopt rather than an error.
TEST_F(Runner, MissingKeyReadsAbsent) {
  EXPECT_EQ(read_uninstall_value("DisplayVersion"), std::nullopt);
  EXPECT_EQ(installed_exe_path(), std::nullopt);
}

// A value of the right name but DWORD type reads as absent, not as text.
TEST_F(Runner, ValueOfAnotherTypeReadsAbsent) {
  test::put_dword_value("DisplayVersion", 44);
  EXPECT_EQ(read_uninstall_value("DisplayVersion"), std::nullopt);
}

// The five units include an inner NUL. The read keeps all five, dropping only the trailing
// terminator.
TEST_F(Runner, LengthComesFromTheByteCountNotTheFirstNul) {
  test::put_text_value("Value", std::u16string(u"ab\0cd", 5));
  EXPECT_EQ(read_uninstall_value("Value"), std::string("ab\0cd", 5));
}

#ifdef _WIN32
// A REG_EXPAND_SZ value passes the REG_SZ restriction, expanded. Expanding,
// some systems write past the size they are told while refusing a value
// that does not fit: such a value must read absent, nothing else.
struct ExpandCase {
  const char* what;
  // A function pointer, so a case can build its value, even creating a folder, when the test runs.
  std::string (*variable)();  // the value of the variable that InstallLocation names
  // Whether the expanded value fits: if it does, the read gives it; if not, both the read and the
  // program path are absent.
  bool fits;
  // Whether the joined program path names a file that exists.
  bool program_exists;
  friend void PrintTo(const ExpandCase& c, std::ostream* os) { *os << c.what; }
};

class ExpandedValue : public Runner, public testing::WithParamInterface<ExpandCase> {};

TEST_P(ExpandedValue, IsReadExpandedOrAbsent) {
  const ExpandCase& c = GetParam();
  const std::string value = c.variable();
  // Widening char by char gives the right value for these ASCII values.
  ASSERT_TRUE(SetEnvironmentVariableW(L"QUIBREL_TEST_LOCATION", std::wstring(value.begin(), value.end()).c_str()));
  test::put_expandable_text_value("InstallLocation", u"%QUIBREL_TEST_LOCATION%");
  test::put_text_value("MainBinaryName", u"app.exe");
  if (c.fits) {
    EXPECT_EQ(read_uninstall_value("InstallLocation"), value);
    const std::optional<std::string> program = installed_exe_path();
    ASSERT_TRUE(program.has_value());
    EXPECT_EQ(*program, value + "\\app.exe");
    EXPECT_EQ(platform::path_exists(*program), c.program_exists);
  } else {
    EXPECT_EQ(read_uninstall_value("InstallLocation"), std::nullopt);
    EXPECT_EQ(installed_exe_path(), std::nullopt);
  }
  SetEnvironmentVariableW(L"QUIBREL_TEST_LOCATION", nullptr);
}

// temp_folder ends with a separator, so appending the name gives a folder inside it. app.exe is
// written so the joined path exists.
std::string folder_with_the_program() {
  const std::string folder = platform::temp_folder().value() + "quibrel-test-expanded";
  CreateDirectoryW(std::wstring(folder.begin(), folder.end()).c_str(), nullptr);
  EXPECT_TRUE(platform::write_whole_file(folder + "\\app.exe", as_bytes("x")).ok());
  return folder;
}

// The boundary sits where plain reads have it: 2047 characters fit and 2048 do not.
const ExpandCase kExpandCases[] = {
    {"to_an_existing_folder", &folder_with_the_program, true, true},
    {"longest_that_fits", [] { return std::string(2047, 'x'); }, true, false},
    {"one_unit_too_long", [] { return std::string(2048, 'x'); }, false, false},
    // Twice the buffer and more: the most that such a system writes.
    {"far_too_long", [] { return std::string(5000, 'x'); }, false, false},
};

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandedValue, testing::ValuesIn(kExpandCases),
    testing::PrintToStringParamName());
#endif

struct JoinCase {
  const char* what;
  const char* location;
  const char* binary;
  const char* expected;
  friend void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.what; }
};

class InstalledExePath : public Runner, public testing::WithParamInterface<JoinCase> {};

TEST_P(InstalledExePath, JoinsLocationAndBinary) {
  const JoinCase& c = GetParam();
  test::put_text_value("InstallLocation", utf8_to_utf16(c.location));
  test::put_text_value("MainBinaryName", utf8_to_utf16(c.binary));
  EXPECT_EQ(installed_exe_path(), std::string(c.expected));
}

// The cases show the join's rules. Quotes are stripped from both values. A location ending in a
// separator gets no second one. An absolute binary name replaces the location. An empty binary
// name leaves the location followed by a separator.
const JoinCase kJoinCases[] = {
#ifdef _WIN32
    {"plain", "C:\\Apps\\Demo", "app.exe", "C:\\Apps\\Demo\\app.exe"},
    {"location_ending_in_a_separator", "C:\\Apps\\Demo\\", "app.exe", "C:\\Apps\\Demo\\app.exe"},
    {"both_quoted", "\"C:\\Apps\\Demo\"", "\"app.exe\"", "C:\\Apps\\Demo\\app.exe"},
    {"absolute_binary", "C:\\Apps\\Demo", "D:\\other\\x.exe", "D:\\other\\x.exe"},
    {"empty_binary", "C:\\Apps\\Demo", "", "C:\\Apps\\Demo\\"},
#else
    {"plain", "/opt/quibrel", "quibrel", "/opt/quibrel/quibrel"},
    {"location_ending_in_a_separator", "/opt/quibrel/", "quibrel", "/opt/quibrel/quibrel"},
    {"both_quoted", "\"/opt/quibrel\"", "\"quibrel\"", "/opt/quibrel/quibrel"},
    {"absolute_binary", "/opt/quibrel", "/usr/bin/x", "/usr/bin/x"},
    {"empty_binary", "/opt/quibrel", "", "/opt/quibrel/"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Cases, InstalledExePath, testing::ValuesIn(kJoinCases),
                         testing::PrintToStringParamName());

// Either value alone gives no path. The location is planted first, so the check runs with only it
// in place.
TEST_F(Runner, InstalledExePathNeedsBothValues) {
  test::put_text_value("InstallLocation", u"C:\\Apps\\Demo");
  EXPECT_EQ(installed_exe_path(), std::nullopt);
  test::put_text_value("MainBinaryName", u"app.exe");
  EXPECT_TRUE(installed_exe_path().has_value());
}

// --- The temporary installer ---------------------------------------------

TEST_F(Runner, TempInstallerPathIsTempFolderAndProcessId) {
  // temp_folder ends with the platform's separator, so the installer path adds its file name
  // directly.
  const Outcome<std::string> folder = platform::temp_folder();
  ASSERT_TRUE(folder.ok());
  const char separator = folder.value().back();
#ifdef _WIN32
  EXPECT_EQ(separator, '\\');
#else
  EXPECT_EQ(separator, '/');
#endif
  // The name depends only on the process id, so each write in a run targets the same file.
  EXPECT_EQ(temp_installer_path().value(),
            folder.value() + "quibrel-setup-" + std::to_string(platform::current_process_id()) + ".exe");
}

TEST_F(Runner, WritesThePayloadAndCutsAnExistingLongerFile) {
  const std::string path = temp_installer_path().value();
  {
    std::ofstream earlier(path, std::ios::binary);
    earlier << std::string(100000, 'x');
  }
  const std::string payload = "MZ small payload";
  const Outcome<std::string> written = write_payload_to_temp(as_bytes(payload));
  ASSERT_TRUE(written.ok()) << written.message().text;
  EXPECT_EQ(written.value(), path);
  EXPECT_TRUE(same_bytes(read_file(path), as_bytes(payload)));

  // Writing again within the run rewrites the same file.
  ASSERT_TRUE(write_payload_to_temp(as_bytes(payload)).ok());
  EXPECT_TRUE(same_bytes(read_file(path), as_bytes(payload)));
  platform::remove_file(path);
}

TEST_F(Runner, EmbeddedPayloadIsWrittenUnchanged) {
  const Outcome<std::string> written = write_payload_to_temp();
  ASSERT_TRUE(written.ok()) << written.message().text;
  EXPECT_FALSE(embedded_installer_payload().empty());
  EXPECT_TRUE(same_bytes(read_file(written.value()), embedded_installer_payload()));
  platform::remove_file(written.value());
}

// A folder where the file should be makes the open fail: on Windows with ERROR_ACCESS_DENIED, on
// POSIX with EISDIR.
TEST_F(Runner, FolderAtTheNameGivesTheWriteMessage) {
  const std::string path = temp_installer_path().value();
  ASSERT_TRUE(write_payload_to_temp(as_bytes("x")).ok());
  platform::remove_file(path);
#ifdef _WIN32
  ASSERT_TRUE(CreateDirectoryW(std::wstring(path.begin(), path.end()).c_str(), nullptr));
  const int expected = ERROR_ACCESS_DENIED;
#else
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  const int expected = EISDIR;
#endif
  const Outcome<std::string> written = write_payload_to_temp(as_bytes("x"));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.message().text, "geçici dosya yazılamadı: " + platform::system_error_text(expected));
  // Both run functions stop at the failed write and pass its message through unchanged.
  EXPECT_EQ(run_silent_install(as_bytes("x")).message(), written.message());
  EXPECT_EQ(run_classic_installer(as_bytes("x")).message(), written.message());
#ifdef _WIN32
  RemoveDirectoryW(std::wstring(path.begin(), path.end()).c_str());
#else
  rmdir(path.c_str());
#endif
}

#ifdef _WIN32
// The open handle shares reading only, so opening the file to write fails with a sharing
// violation. The check after the handle is closed shows the failed write left the earlier bytes in
// place.
TEST_F(Runner, FileHeldWithoutWriteSharingGivesTheSystemsReason) {
  const std::string path = temp_installer_path().value();
  ASSERT_TRUE(write_payload_to_temp(as_bytes("earlier contents")).ok());
  const std::wstring wpath(path.begin(), path.end());
  HANDLE held = CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const Outcome<std::string> written = write_payload_to_temp(as_bytes("new"));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.message().text,
            "geçici dosya yazılamadı: " + platform::system_error_text(ERROR_SHARING_VIOLATION));
  CloseHandle(held);
  EXPECT_TRUE(same_bytes(read_file(path), as_bytes("earlier contents")));
  platform::remove_file(path);
}
#endif

#ifndef _WIN32
// With a 1000-byte file-size limit, a 5000-byte write stores 1000 bytes and the next write call
// fails with EFBIG.
TEST_F(Runner, WriteFailingPartWayLeavesTheShorterFile) {
  // The file-size limit lets the first write through in part and fails the next.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit limited = saved;
  limited.rlim_cur = 1000;
  // At its default SIGXFSZ would end this process at the limit; the platform
  // layer ignores it from before main.
  struct sigaction xfsz {};
  ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &xfsz), 0);
  // The limit is set only after SIG_IGN is confirmed, so reaching it cannot kill the test program.
  ASSERT_EQ(xfsz.sa_handler, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::string payload(5000, 'x');
  const Outcome<std::string> written = write_payload_to_temp(as_bytes(payload));
  const Status silent = run_silent_install(as_bytes(payload));
  const Status classic = run_classic_installer(as_bytes(payload));
  // The limit is restored before any ASSERT can return, so later cases write normally.
  setrlimit(RLIMIT_FSIZE, &saved);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.message().text, "geçici dosya yazılamadı: " + platform::system_error_text(EFBIG));
  EXPECT_EQ(silent.message(), written.message());
  EXPECT_EQ(classic.message(), written.message());
  // The failed write leaves its 1000-byte file behind rather than removing it.
  EXPECT_EQ(read_file(temp_installer_path().value()).size(), 1000u);
}
#endif

#ifndef _WIN32
// Where group or others may write, only the sticky bit keeps them from
// renaming a program of their own over the installer before it starts; and a
// folder's owner may always do so.
struct FolderCase {
  const char* what;
  // Applied with chmod after mkdir, so the umask cannot reduce it and the sticky bit survives.
  mode_t mode;
  uid_t owner;  // kOwnUser: the test's own user
  enum { written, not_sticky, owned_by_another } result;
  friend void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.what; }
};

// A sentinel standing for the test's own user, resolved to geteuid when the test runs.
constexpr uid_t kOwnUser = static_cast<uid_t>(-1);
// A uid taken to be another user's.
constexpr uid_t kOtherUser = 65534;

class TemporaryFolder : public Runner, public testing::WithParamInterface<FolderCase> {};

TEST_P(TemporaryFolder, IsUsedOnlyWhereNobodyElseCanSwapTheInstaller) {
  const FolderCase& c = GetParam();
  const uid_t owner = c.owner == kOwnUser ? geteuid() : c.owner;
  // Giving a folder to another user with chown needs root, so those cases are skipped otherwise.
  if (owner != geteuid() && geteuid() != 0) GTEST_SKIP() << "giving a folder away needs root";
  // TMPDIR here is the fresh folder set by PrivateEnvironment, restored at the end.
  const std::string saved = getenv("TMPDIR");
  const std::string folder = saved + "/" + c.what;
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chown(folder.c_str(), owner, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
  setenv("TMPDIR", folder.c_str(), 1);
  // The expected path uses the canonical folder, because the writer names the resolved folder.
  const std::string path = std::filesystem::canonical(folder).string() + "/quibrel-setup-" +
                           std::to_string(platform::current_process_id()) + ".exe";

  const Outcome<std::string> written = write_payload_to_temp(test_installers::exit2());
  if (c.result == FolderCase::written) {
    ASSERT_TRUE(written.ok()) << written.message().text;
    EXPECT_TRUE(same_bytes(read_file(path), test_installers::exit2()));
    EXPECT_TRUE(platform::remove_file(path));
  } else {
    ASSERT_FALSE(written.ok());
    const std::string named = std::filesystem::canonical(folder).string() + "/";
    EXPECT_EQ(written.message().text,
              "geçici dosya yazılamadı: " + (c.result == FolderCase::not_sticky
                                                  ? "others may write into the folder " + named + " and it is not sticky"
                                                  : "the folder " + named + " belongs to another user"));
    // Nothing is written, so nothing is started either.
    EXPECT_EQ(run_silent_install(test_installers::exit2()).message(), written.message());
    EXPECT_EQ(run_classic_installer(test_installers::exit2()).message(), written.message());
    EXPECT_FALSE(platform::path_exists(path));
  }
  setenv("TMPDIR", saved.c_str(), 1);
  rmdir(folder.c_str());
}

// Cases: a private folder is written; folders that group or others may write without the sticky
// bit are refused; sticky folders are accepted when root owns them but refused when another user
// does.
const FolderCase kFolderCases[] = {
    {"private", 0700, kOwnUser, FolderCase::written},
    {"open_to_all", 0777, kOwnUser, FolderCase::not_sticky},
    {"open_to_the_group", 0770, kOwnUser, FolderCase::not_sticky},
    {"sticky_of_root", 01777, 0, FolderCase::written},
    {"sticky_of_another_user", 01777, kOtherUser, FolderCase::owned_by_another},
};

INSTANTIATE_TEST_SUITE_P(
    Cases, TemporaryFolder, testing::ValuesIn(kFolderCases),
    testing::PrintToStringParamName());

// However TMPDIR names the folder, the installer's path names it in full and
// once: absolute, one separator before the file's name, and no link on the
// way that could be pointed elsewhere between the check, the write and the
// start.
struct FolderNameCase {
  const char* what;
  std::string (*name)(const std::filesystem::path& folder);  // what TMPDIR holds
  friend void PrintTo(const FolderNameCase& c, std::ostream* os) { *os << c.what; }
};

class TemporaryFolderName : public Runner, public testing::WithParamInterface<FolderNameCase> {};

// TMPDIR is set to one of several spellings of the same private folder. Both the written path and
// temp_installer_path must equal the canonical folder plus the file name.
TEST_P(TemporaryFolderName, GivesTheInstallerItsFullPath) {
  namespace fs = std::filesystem;
  const std::string saved = getenv("TMPDIR");
  const fs::path folder = fs::path(saved) / "private";
  ASSERT_TRUE(fs::create_directory(folder));
  fs::permissions(folder, fs::perms::owner_all);
  setenv("TMPDIR", GetParam().name(folder).c_str(), 1);
  const Outcome<std::string> written = write_payload_to_temp(test_installers::exit2());
  const Outcome<std::string> expected_path = temp_installer_path();
  // TMPDIR is restored before any ASSERT can return, after temp_installer_path has read the case's
  // value.
  setenv("TMPDIR", saved.c_str(), 1);

  ASSERT_TRUE(written.ok()) << written.message().text;
  const std::string expected = fs::canonical(folder).string() + "/quibrel-setup-" +
                               std::to_string(platform::current_process_id()) + ".exe";
  EXPECT_EQ(written.value(), expected);
  ASSERT_TRUE(expected_path.ok()) << expected_path.message().text;
  EXPECT_EQ(expected_path.value(), expected);
  EXPECT_TRUE(same_bytes(read_file(expected), test_installers::exit2()));
  // Only the link case makes "link", and removing a missing path is harmless.
  fs::remove(fs::path(saved) / "link");
  fs::remove_all(folder);
}

const FolderNameCase kFolderNameCases[] = {
    {"relative", [](const std::filesystem::path& folder) {
       // A path relative to the working folder, which the writer must resolve.
       return std::filesystem::relative(folder, std::filesystem::current_path()).string();
     }},
    {"ending_in_two_separators", [](const std::filesystem::path& folder) { return folder.string() + "//"; }},
    {"through_a_link", [](const std::filesystem::path& folder) {
       // The link lies in the outer TMPDIR beside the folder, where the test body removes it.
       const std::filesystem::path link = folder.parent_path() / "link";
       std::filesystem::create_directory_symlink(folder, link);
       return link.string();
     }},
};

INSTANTIATE_TEST_SUITE_P(
    Cases, TemporaryFolderName, testing::ValuesIn(kFolderNameCases),
    testing::PrintToStringParamName());

// A TMPDIR that does not exist fails the write with ENOENT, and the silent install gives the same
// message.
TEST_F(Runner, MissingTemporaryFolderGivesTheWriteMessage) {
  const std::string saved = getenv("TMPDIR");
  setenv("TMPDIR", (saved + "/missing").c_str(), 1);
  const Outcome<std::string> written = write_payload_to_temp(test_installers::exit2());
  const Status silent = run_silent_install(test_installers::exit2());
  setenv("TMPDIR", saved.c_str(), 1);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.message().text, "geçici dosya yazılamadı: " + platform::system_error_text(ENOENT));
  EXPECT_EQ(silent.message(), written.message());
}
#endif

// --- The silent install job ------------------------------------------------

struct JobCase {
  const char* what;
  std::span<const std::byte> (*installer)();
  // An absent expected means the install must succeed.
  std::optional<std::string> expected;  // absent: success
  friend void PrintTo(const JobCase& c, std::ostream* os) { *os << c.what; }
};

class SilentInstall : public Runner, public testing::WithParamInterface<JobCase> {};

TEST_P(SilentInstall, JudgesTheRunAndTheRecord) {
  const JobCase& c = GetParam();
  const Status result = run_silent_install(c.installer());
  if (c.expected) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message().text, *c.expected);
  } else {
    EXPECT_TRUE(result.ok()) << result.message().text;
  }
  // Whatever the result, the temporary installer is gone after a silent install.
  EXPECT_FALSE(platform::path_exists(temp_installer_path().value()));
}

// Cases show how the silent install judges a run. A failing exit code is reported, in hex on
// Windows when bit 31 is set and as a signal number and name on POSIX. The recorded version must
// equal kSetupVersion exactly, so a trailing blank fails, while quotes pass because the reader
// strips them. A missing binary name, a missing file, or a location cut short by U+0000 fails. A
// folder at the binary's path passes.
const JobCase kJobCases[] = {
    {"exit_code_2", &test_installers::exit2, "kurulum hata koduyla bitti (exit code: 2)"},
#ifdef _WIN32
    {"exit_code_with_bit_31", &test_installers::status_violation,
     "kurulum hata koduyla bitti (exit code: 0xc0000005)"},
#else
    {"ended_by_a_signal", &test_installers::terminated, "kurulum hata koduyla bitti (signal: 15 (SIGTERM))"},
#endif
    {"no_version", &test_installers::no_version, "kayıttaki sürüm None, beklenen "s + kSetupVersion},
    {"old_version", &test_installers::old_version,
     "kayıttaki sürüm Some(\"0.1.43\"), beklenen "s + kSetupVersion},
    {"blank_after_version", &test_installers::blank_version,
     "kayıttaki sürüm Some(\""s + kSetupVersion + " \"), beklenen " + kSetupVersion},
    {"quoted_version", &test_installers::quoted_version, std::nullopt},
    {"no_binary_name", &test_installers::no_binary, "kurulan uygulama bulunamadı"},
    {"binary_missing_on_disk", &test_installers::missing_binary, "kurulan uygulama bulunamadı"},
    // The system would see only the existing folder before the U+0000.
    {"location_holding_u0000", &test_installers::nul_in_location, "kurulan uygulama bulunamadı"},
    {"binary_is_a_folder", &test_installers::folder_binary, std::nullopt},
    {"success", &test_installers::ok, std::nullopt},
#ifdef QUIBREL_TEST_HAS_STAND_IN
    {"stand_in_installer", &test_installers::stand_in, std::nullopt},
#endif
};

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentInstall, testing::ValuesIn(kJobCases),
    testing::PrintToStringParamName());

#ifdef _WIN32
// The error the system gives when a file that is not an executable is started.
const int kNotAProgram = ERROR_BAD_EXE_FORMAT;
#else
const int kNotAProgram = ENOEXEC;
#endif

// Text bytes cannot be started. The failure carries the start message, and the temporary file is
// removed here too.
TEST_F(Runner, InstallerThatCannotStartIsReportedAndRemoved) {
  const std::string not_a_program = "this is no program";
  const Status result = run_silent_install(as_bytes(not_a_program));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message().text,
            "kurulum başlatılamadı: " + platform::system_error_text(kNotAProgram));
  EXPECT_FALSE(platform::path_exists(temp_installer_path().value()));
}

// --- The interactive start and the entry -----------------------------------

// Waits for the installer that an interactive start left running: nothing
// can write its file again before it has ended.
void wait_for_started_installer() {
#ifdef _WIN32
  // Takes the installer's file name from the part after the last backslash and waits for every
  // process whose image has that name.
  const std::string path = temp_installer_path().value();
  const std::string name = path.substr(path.find_last_of('\\') + 1);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (std::wstring(entry.szExeFile) != std::wstring(name.begin(), name.end())) continue;
    if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
      WaitForSingleObject(process, INFINITE);
      CloseHandle(process);
    }
  }
  CloseHandle(snapshot);
#else
  int status = 0;
  // Reaps a child of this process, the installer the classic start left running. The ASSERT fails
  // when there is no child to wait for.
  ASSERT_GT(::wait(&status), 0);
#endif
}

// The start succeeds although the installer exits with 2, since the classic start's status reports
// only the start. The file stays in place.
TEST_F(Runner, ClassicInstallerStartsAndLeavesTheFile) {
  ASSERT_TRUE(run_classic_installer(test_installers::exit2()).ok());
  wait_for_started_installer();
  EXPECT_TRUE(same_bytes(read_file(temp_installer_path().value()), test_installers::exit2()));
}

// Unlike the silent install, a failed classic start leaves the temporary file in place.
TEST_F(Runner, ClassicInstallerThatCannotStartLeavesTheFile) {
  const std::string not_a_program = "this is no program";
  const Status result = run_classic_installer(as_bytes(not_a_program));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message().text, "kurulum açılamadı: " + platform::system_error_text(kNotAProgram));
  EXPECT_TRUE(platform::path_exists(temp_installer_path().value()));
}

// Checks both probe answers: false runs the classic installer once and not the window, true runs
// the window once and not the classic installer.
TEST_F(Runner, EntryTakesTheRoadThatTheProbeChooses) {
  for (const bool usable : {false, true}) {
    int classic = 0, window = 0;
    setup_main([&] { return usable; }, [&] { ++window; },
               [&] {
                 ++classic;
                 return Status(OutcomeMessage{"kurulum açılamadı: dropped"});
               });
    EXPECT_EQ(classic, usable ? 0 : 1);
    EXPECT_EQ(window, usable ? 1 : 0);
  }
}

#ifdef _WIN32
// On Windows the probe always answers false.
TEST_F(Runner, ThisBuildsProbe) {
  // The Windows build has no webview engine. (The Linux build's probe needs
  // the window code.)
  EXPECT_FALSE(probe_webview_runtime());
}
#endif

}  // namespace
}  // namespace quibrel
