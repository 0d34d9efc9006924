#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "common/fault.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/system_error.h"
#include "platform/thread.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#endif

namespace quibrel::platform {
namespace {

std::span<const std::byte> as_bytes(const std::string& s) {
  return std::as_bytes(std::span<const char>(s.data(), s.size()));
}

std::string read_file(const std::string& path) {
  std::string out;
  if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), in)) > 0;) out.append(buffer, n);
    std::fclose(in);
  }
  return out;
}

std::string scratch_path(const std::string& name) {
  const Outcome<std::string> folder = temp_folder();
  EXPECT_TRUE(folder.ok());
  return join_path(folder.value(), "quibrel-platform-test-" + std::to_string(current_process_id()) + "-" + name);
}

// --- Both systems ---------------------------------------------------------

TEST(Files, WriteCutsAnExistingLongerFile) {
  const std::string path = scratch_path("cut");
  ASSERT_TRUE(write_whole_file(path, as_bytes(std::string(5000, 'x'))).ok());
  ASSERT_TRUE(write_whole_file(path, as_bytes("short")).ok());
  EXPECT_EQ(read_file(path), "short");
  ASSERT_TRUE(write_whole_file(path, {}).ok());
  EXPECT_EQ(read_file(path), "");
  EXPECT_TRUE(remove_file(path));
  EXPECT_FALSE(path_exists(path));
  EXPECT_FALSE(remove_file(path));
}

TEST(Files, NamesBeyondAsciiCrossTheBoundaryIntact) {
  const std::string path = scratch_path("kurulum-\xC3\xA7\xC4\xB1-\xF0\x9F\x98\x80");
  ASSERT_TRUE(write_whole_file(path, as_bytes("x")).ok());
  EXPECT_TRUE(path_exists(path));
  EXPECT_FALSE(path_exists(scratch_path("kurulum-c-i-")));
  EXPECT_TRUE(remove_file(path));
  EXPECT_FALSE(path_exists(path));
}

TEST(Files, ExistenceCountsFilesAndFolders) {
  const Outcome<std::string> folder = temp_folder();
  ASSERT_TRUE(folder.ok());
  EXPECT_TRUE(path_exists(folder.value()));
  const std::string file = scratch_path("exists");
  EXPECT_FALSE(path_exists(file));
  ASSERT_TRUE(write_whole_file(file, as_bytes("x")).ok());
  EXPECT_TRUE(path_exists(file));
  remove_file(file);
}

TEST(Thread, RunsWithTheReservationAndItsName) {
  std::size_t usable = 0;
  std::string name;
  Outcome<Thread> thread = start_thread("test context thread", 8u << 20, [&] {
    name = current_thread_name();
#ifdef _WIN32
    ULONG_PTR low = 0, high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    usable = high - low;
#else
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &usable);
    pthread_attr_destroy(&attributes);
#endif
  });
  ASSERT_TRUE(thread.ok()) << thread.message().text;
  const Outcome<ThreadEnd> end = thread.value().join();
  ASSERT_TRUE(end.ok()) << end.message().text;
  EXPECT_EQ(end.value(), ThreadEnd::returned);
  EXPECT_EQ(name, "test context thread");
  EXPECT_GE(usable, std::size_t{8} << 20);
  EXPECT_FALSE(thread.value().join().ok());  // joined once only
}

TEST(Thread, FaultEndsOnlyTheThread) {
  testing::internal::CaptureStderr();
  Outcome<Thread> thread = start_thread("faulting", 1u << 20, [] { raise_fault("context failed"); });
  ASSERT_TRUE(thread.ok());
  const Outcome<ThreadEnd> end = thread.value().join();
  const std::string report = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(end.ok());
  EXPECT_EQ(end.value(), ThreadEnd::faulted);
  EXPECT_NE(report.find("thread 'faulting'"), std::string::npos) << report;
  EXPECT_NE(report.find("context failed"), std::string::npos) << report;
}

TEST(Process, StartFailureGivesTheSystemsReason) {
  const Outcome<ChildProcess> started = start_process(scratch_path("missing.exe"));
  ASSERT_FALSE(started.ok());
#ifdef _WIN32
  EXPECT_EQ(started.message().text, system_error_text(ERROR_FILE_NOT_FOUND));
#else
  EXPECT_EQ(started.message().text, system_error_text(ENOENT));
#endif
  EXPECT_EQ(start_process(std::string("a\0b", 3)).message().text,
            "the program path contains a NUL character");
}

#ifdef _WIN32

// --- Win32 ---------------------------------------------------------------

TEST(SystemErrorText, CommonCodeHasTheSystemsMessage) {
  const std::string text = system_error_text(ERROR_FILE_NOT_FOUND);
  const std::string suffix = " (os error 2)";
  ASSERT_GT(text.size(), suffix.size());
  EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
  const char before = text[text.size() - suffix.size() - 1];
  EXPECT_TRUE(before != ' ' && before != '\n' && before != '\r' && before != '\t') << text;
  EXPECT_EQ(text.rfind("OS Error", 0), std::string::npos) << text;
}

TEST(SystemErrorText, CodeWithoutMessageNamesTheLookupFailure) {
  EXPECT_EQ(system_error_text(48879),
            "OS Error 48879 (FormatMessageW() returned error 317) (os error 48879)");
}

TEST(SystemErrorText, NtStatusCodesAreLookedUpInNtdll) {
  // STATUS_ACCESS_VIOLATION with the NT facility bit.
  const std::int32_t code = static_cast<std::int32_t>(0xD0000005u);
  const std::string text = system_error_text(code);
  EXPECT_EQ(text.substr(text.size() - std::string(" (os error -805306363)").size()),
            " (os error -805306363)")
      << text;
  // The message comes from ntdll with the facility bit cleared; a system
  // whose ntdll has no message table (Wine) names the cleared code.
  if (text.rfind("OS Error", 0) == 0) {
    EXPECT_EQ(text.rfind("OS Error -1073741819 (FormatMessageW() returned error ", 0), 0u) << text;
  }
}

TEST(Files, TempFolderEndsInABackslash) {
  const Outcome<std::string> folder = temp_folder();
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(folder.value().back(), '\\');
  EXPECT_EQ(join_path("C:\\Apps", "x.exe"), "C:\\Apps\\x.exe");
}

TEST(Files, ReadOnlyFileIsRemovedAllTheSame) {
  const std::string path = scratch_path("read-only");
  ASSERT_TRUE(write_whole_file(path, as_bytes("x")).ok());
  const std::wstring wpath(path.begin(), path.end());
  ASSERT_TRUE(SetFileAttributesW(wpath.c_str(), FILE_ATTRIBUTE_READONLY));
  // DeleteFileW refuses; the marked deletion removes it where the system has
  // POSIX-semantics deletion (Wine 8 has not). Either way the answer is true.
  const bool removed = remove_file(path);
  EXPECT_EQ(removed, !path_exists(path));
  if (!removed) {
    SetFileAttributesW(wpath.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(remove_file(path));
  }
}

TEST(Process, QuoteInTheProgramPathIsRefused) {
  EXPECT_EQ(start_process("C:\\a\"b.exe").message().text, "the program path contains a double quote");
}

#else

// --- POSIX ---------------------------------------------------------------

class Posix : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::filesystem::temp_directory_path() / "quibrel-platform.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    if (const char* t = std::getenv("TMPDIR")) saved_tmpdir_ = t;
    if (const char* c = std::getenv("XDG_CONFIG_HOME")) saved_config_ = c;
  }
  void TearDown() override {
    restore("TMPDIR", saved_tmpdir_);
    restore("XDG_CONFIG_HOME", saved_config_);
    std::filesystem::remove_all(root_);
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::string path(const std::string& name) const { return (root_ / name).string(); }

  std::filesystem::path root_;
  std::optional<std::string> saved_tmpdir_, saved_config_;
};

TEST_F(Posix, TempFolderFromTmpdirElseTmp) {
  setenv("TMPDIR", root_.c_str(), 1);
  EXPECT_EQ(temp_folder().value(), root_.string() + "/");
  setenv("TMPDIR", (root_.string() + "/").c_str(), 1);
  EXPECT_EQ(temp_folder().value(), root_.string() + "/");
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(temp_folder().value(), "/tmp/");
  unsetenv("TMPDIR");
  EXPECT_EQ(temp_folder().value(), "/tmp/");
  EXPECT_EQ(join_path("/tmp/", "x"), "/tmp/x");
  EXPECT_EQ(join_path("/opt/q", "x"), "/opt/q/x");
  EXPECT_EQ(join_path("/opt/q", "/usr/x"), "/usr/x");
}

TEST_F(Posix, SystemErrorTextFromStrerror) {
  EXPECT_EQ(system_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(system_error_text(12345), "Unknown error 12345 (os error 12345)");
}

TEST_F(Posix, WriteMakesAnExecutableOfTheUsersOwn) {
  const std::string file = path("installer.exe");
  ASSERT_TRUE(write_whole_file(file, as_bytes("#!/bin/sh\nexit 0\n")).ok());
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // An earlier file with other rights gets the same.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  ASSERT_TRUE(write_whole_file(file, as_bytes("#!/bin/sh\nexit 0\n")).ok());
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(Posix, PlantedLinkAtTheNameIsNotFollowed) {
  const std::string target = path("victim");
  const std::string link = path("quibrel-setup-1.exe");
  { std::ofstream(target) << "precious"; }
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const Status written = write_whole_file(link, as_bytes("payload"));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.message().text, system_error_text(ELOOP));
  EXPECT_EQ(read_file(target), "precious");
  // A dangling link makes no file at its target either.
  ASSERT_EQ(unlink(target.c_str()), 0);
  EXPECT_FALSE(write_whole_file(link, as_bytes("payload")).ok());
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(Posix, ExistenceFollowsLinks) {
  const std::string file = path("file");
  { std::ofstream(file) << "x"; }
  ASSERT_EQ(symlink(file.c_str(), path("to-file").c_str()), 0);
  ASSERT_EQ(symlink(path("nowhere").c_str(), path("dangling").c_str()), 0);
  EXPECT_TRUE(path_exists(path("to-file")));
  EXPECT_FALSE(path_exists(path("dangling")));
  EXPECT_TRUE(path_exists(root_.string()));
}

Outcome<std::uint32_t> run_shell(const std::string& script) {
  const std::string arguments[] = {"-c", script};
  Outcome<ChildProcess> started = start_process("/bin/sh", arguments);
  if (!started) return std::move(started).message();
  return started.value().wait();
}

TEST_F(Posix, ExitCodesAsShellsReportThem) {
  EXPECT_EQ(run_shell("exit 0").value(), 0u);
  EXPECT_EQ(run_shell("exit 7").value(), 7u);
  EXPECT_EQ(run_shell("kill -TERM $$").value(), 128u + 15u);
  EXPECT_EQ(run_shell("kill -KILL $$").value(), 128u + 9u);
}

TEST_F(Posix, ChildInheritsEnvironmentAndFolder) {
  setenv("QUIBREL_PLATFORM_TEST", "inherited", 1);
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(run_shell("test \"$QUIBREL_PLATFORM_TEST\" = inherited && test \"$(pwd -P)\" = \"$(cd '" +
                      here + "' && pwd -P)\"")
                .value(),
            0u);
  unsetenv("QUIBREL_PLATFORM_TEST");
}

TEST_F(Posix, WaitingTwiceFails) {
  Outcome<ChildProcess> started = start_process("/bin/true");
  ASSERT_TRUE(started.ok());
  EXPECT_TRUE(started.value().wait().ok());
  EXPECT_FALSE(started.value().wait().ok());
}

class Record : public Posix {
 protected:
  void SetUp() override {
    Posix::SetUp();
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    folder_ = root_ / "registry/HKEY_CURRENT_USER/Software/Quibrel Test";
    std::filesystem::create_directories(folder_);
  }
  void put(const std::string& file, const std::string& bytes) {
    std::ofstream(folder_ / file, std::ios::binary) << bytes;
  }
  std::filesystem::path folder_;
};

TEST_F(Record, OnlyTextValuesWithinTheBufferPass) {
  put("Name.sz", std::string("a\0b\0\0\0", 6));
  EXPECT_EQ(read_current_user_text_value("Software\\Quibrel Test", "Name"), std::u16string(u"ab\0", 3));
  put("Number.dword", std::string("\x2c\0\0\0", 4));
  EXPECT_EQ(read_current_user_text_value("Software\\Quibrel Test", "Number"), std::nullopt);
  put("Fits.sz", std::string(4096, 'v'));
  EXPECT_EQ(read_current_user_text_value("Software\\Quibrel Test", "Fits")->size(), 2048u);
  put("Long.sz", std::string(4097, 'v'));
  EXPECT_EQ(read_current_user_text_value("Software\\Quibrel Test", "Long"), std::nullopt);
  std::filesystem::create_directories(folder_ / "Folder.sz");
  EXPECT_EQ(read_current_user_text_value("Software\\Quibrel Test", "Folder"), std::nullopt);
  EXPECT_EQ(read_current_user_text_value("Software\\Missing", "Name"), std::nullopt);
  // Names cannot leave the record.
  EXPECT_EQ(read_current_user_text_value("Software\\..\\Software\\Quibrel Test", "Name"), std::nullopt);
  EXPECT_EQ(read_current_user_text_value("Software", "Quibrel Test/Name"), std::nullopt);
}

TEST_F(Record, WithoutXdgConfigHomeTheRecordIsUnderHome) {
  const std::optional<std::string> saved_home =
      std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", (root_ / "home").c_str(), 1);
  std::filesystem::create_directories(root_ / "home/.config/registry/HKEY_CURRENT_USER/K");
  std::ofstream(root_ / "home/.config/registry/HKEY_CURRENT_USER/K/V.sz", std::ios::binary)
      << std::string("x\0\0\0", 4);
  EXPECT_EQ(read_current_user_text_value("K", "V"), std::u16string(u"x\0", 2));
  restore("HOME", saved_home);
}

#endif

}  // namespace
}  // namespace quibrel::platform
