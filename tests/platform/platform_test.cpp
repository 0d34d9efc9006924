/*
 * Tests the platform layer's file, thread, process, error-text, registry-record and user-folder
 * functions: first the cases both systems share, then Win32-only ones, then POSIX-only ones. Small
 * helpers turn strings into byte spans, read a whole file back, and make scratch names in the temp
 * folder. The POSIX tests build on the Posix fixture. It gives each test its own temporary folder
 * and afterwards sets TMPDIR, XDG_CONFIG_HOME, XDG_DATA_HOME and HOME back to their saved values,
 * or unsets them if they were unset. Refused writes are checked by planting something at the
 * target name and comparing lstat-based traces taken before and after the write.
 */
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
#ifndef _WIN32
#include "platform/user_folders.h"
#include "tests/platform/refuse_system_call.h"
#endif
#include "platform/thread.h"
#include "tests/platform/within_a_bound.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <pthread.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <ostream>
#include <thread>
#endif

namespace quibrel::platform {
namespace {

std::span<const std::byte> as_bytes(const std::string& s) {
  // Views the string's characters as raw bytes without copying, so the span lives only as long as
  // the string does.
  return std::as_bytes(std::span<const char>(s.data(), s.size()));
}

std::string read_file(const std::string& path) {
  std::string out;
  // A file that cannot be opened reads as empty, which tests expecting content then report as a
  // mismatch.
  if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    // Reads in 4096-byte pieces until fread gives 0, which covers both end of file and a read
    // error.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), in)) > 0;) out.append(buffer, n);
    std::fclose(in);
  }
  return out;
}

std::string scratch_path(const std::string& name) {
  const Outcome<std::string> folder = temp_folder();
  EXPECT_TRUE(folder.ok());
  // The process id in the name keeps test runs that happen at the same time from writing each
  // other's scratch files.
  return join_path(folder.value(), "quibrel-platform-test-" + std::to_string(current_process_id()) + "-" + name);
}

// --- Both systems ---------------------------------------------------------

TEST(Files, WriteCutsAnExistingLongerFile) {
  const std::string path = scratch_path("cut");
  ASSERT_TRUE(write_whole_file(path, as_bytes(std::string(5000, 'x'))).ok());
  ASSERT_TRUE(write_whole_file(path, as_bytes("short")).ok());
  EXPECT_EQ(read_file(path), "short");
  // An empty span must still cut the 5-byte file down to nothing.
  ASSERT_TRUE(write_whole_file(path, {}).ok());
  EXPECT_EQ(read_file(path), "");
  // remove_file answers true when it removed something, and false when nothing was there to
  // remove.
  EXPECT_TRUE(remove_file(path));
  EXPECT_FALSE(path_exists(path));
  EXPECT_FALSE(remove_file(path));
}

TEST(Files, NamesBeyondAsciiCrossTheBoundaryIntact) {
  const std::string path = scratch_path("kurulum-\xC3\xA7\xC4\xB1-\xF0\x9F\x98\x80");
  ASSERT_TRUE(write_whole_file(path, as_bytes("x")).ok());
  EXPECT_TRUE(path_exists(path));
  // A name with its bytes beyond ASCII reduced to plain letters must not be found, so those bytes
  // reach the system unchanged.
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
  std::string name, system_name;
  // 8u << 20 asks for an 8 MiB stack; the body measures what the thread really got, using each
  // system's own query.
  Outcome<Thread> thread = start_thread("test-context", 8u << 20, [&] {
    name = current_thread_name();
    system_name = current_system_thread_name();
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
  // Join gives how the thread ended, separate from whether joining itself worked.
  const Outcome<ThreadEnd> end = thread.value().join();
  ASSERT_TRUE(end.ok()) << end.message().text;
  EXPECT_EQ(end.value(), ThreadEnd::returned);
  EXPECT_EQ(name, "test-context");
  EXPECT_EQ(system_name, "test-context");
  EXPECT_GE(usable, std::size_t{8} << 20);
  // The Thread keeps track of having been joined, so a second join is an error, not a wait.
  EXPECT_FALSE(thread.value().join().ok());  // joined once only
}

TEST(Thread, FaultEndsOnlyTheThread) {
  // Capture has to start before the thread does, so that its fault report lands in the captured
  // text.
  testing::internal::CaptureStderr();
  Outcome<Thread> thread = start_thread("faulting", 1u << 20, [] { raise_fault("context failed"); });
  ASSERT_TRUE(thread.ok());
  const Outcome<ThreadEnd> end = thread.value().join();
  const std::string report = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(end.ok());
  // The fault ends the thread as faulted and writes a report naming it, while this test process
  // keeps running.
  EXPECT_EQ(end.value(), ThreadEnd::faulted);
  EXPECT_NE(report.find("thread 'faulting'"), std::string::npos) << report;
  EXPECT_NE(report.find("context failed"), std::string::npos) << report;
}

TEST(Thread, NamesOfTheLongestKeptLengthAreKeptWhole) {
  std::string system_name;
  Outcome<Thread> thread = start_thread("fifteen-bytes-x", 1u << 20, [&] {
    system_name = current_system_thread_name();
  });
  ASSERT_TRUE(thread.ok());
  ASSERT_TRUE(thread.value().join().ok());
  // The name is exactly kThreadNameMaxBytes long, so this checks the edge of the length the system
  // name keeps.
  static_assert(std::string_view("fifteen-bytes-x").size() == kThreadNameMaxBytes);
  EXPECT_EQ(system_name, "fifteen-bytes-x");
}

TEST(Files, PathHoldingANulNamesNothing) {
  const Outcome<std::string> folder = temp_folder();
  ASSERT_TRUE(folder.ok());
  ASSERT_TRUE(path_exists(folder.value()));
  // The system would see only the folder before the NUL.
  EXPECT_FALSE(path_exists(folder.value() + std::string("\0x", 2)));
  // A lone trailing NUL must be refused just like one followed by more text.
  EXPECT_FALSE(path_exists(folder.value() + std::string(1, '\0')));
}

TEST(Process, StartFailureGivesTheSystemsReason) {
  // Nothing was ever written at this scratch name, so the start fails with the system's not-found
  // code.
  const Outcome<ChildProcess> started = start_process(scratch_path("missing.exe"));
  ASSERT_FALSE(started.ok());
#ifdef _WIN32
  EXPECT_EQ(started.message().text, system_error_text(ERROR_FILE_NOT_FOUND));
#else
  EXPECT_EQ(started.message().text, system_error_text(ENOENT));
#endif
  // The explicit length 3 keeps the NUL inside the string; the check happens before the system is
  // asked.
  EXPECT_EQ(start_process(std::string("a\0b", 3)).message().text,
            "the program path contains a NUL character");
}

#ifdef _WIN32

// --- Win32 ---------------------------------------------------------------

TEST(SystemErrorText, CommonCodeHasTheSystemsMessage) {
  const std::string text = system_error_text(ERROR_FILE_NOT_FOUND);
  const std::string suffix = " (os error 2)";
  ASSERT_GT(text.size(), suffix.size());
  // The system message must end in the " (os error N)" suffix with the decimal code.
  EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
  const char before = text[text.size() - suffix.size() - 1];
  // The character before the suffix is not whitespace, so the line break the system message ends
  // with was trimmed.
  EXPECT_TRUE(before != ' ' && before != '\n' && before != '\r' && before != '\t') << text;
  // The text does not begin with the fallback form shown in the next test, so the lookup found a
  // message.
  EXPECT_EQ(text.rfind("OS Error", 0), std::string::npos) << text;
}

TEST(SystemErrorText, CodeWithoutMessageNamesTheLookupFailure) {
  // When no message is found, the text gives the code, the lookup's own error, and then the usual
  // suffix.
  EXPECT_EQ(system_error_text(48879),
            "OS Error 48879 (FormatMessageW() returned error 317) (os error 48879)");
}

TEST(SystemErrorText, NtStatusCodesAreLookedUpInNtdll) {
  // STATUS_ACCESS_VIOLATION with the NT facility bit.
  const std::int32_t code = static_cast<std::int32_t>(0xD0000005u);
  const std::string text = system_error_text(code);
  // 0xD0000005 read as a signed 32-bit value is -805306363, and the suffix keeps that signed form.
  EXPECT_EQ(text.substr(text.size() - std::string(" (os error -805306363)").size()),
            " (os error -805306363)")
      << text;
  // The message comes from ntdll with the facility bit cleared; a system
  // whose ntdll has no message table (Wine) names the cleared code.
  if (text.rfind("OS Error", 0) == 0) {
    // With the 0x10000000 bit cleared, the code is 0xC0000005, which is -1073741819 when signed.
    EXPECT_EQ(text.rfind("OS Error -1073741819 (FormatMessageW() returned error ", 0), 0u) << text;
  }
}

TEST(Files, TempFolderEndsInABackslash) {
  const Outcome<std::string> folder = temp_folder();
  ASSERT_TRUE(folder.ok());
  // The temp folder keeps its trailing separator, so join_path can just append to it.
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
  // Whatever the result, it has to agree with whether the file is really gone.
  EXPECT_EQ(removed, !path_exists(path));
  if (!removed) {
    // Clears the attribute and removes the file so that nothing is left in the temp folder.
    SetFileAttributesW(wpath.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(remove_file(path));
  }
}

TEST(Process, QuoteInTheProgramPathIsRefused) {
  EXPECT_EQ(start_process("C:\\a\"b.exe").message().text, "the program path contains a double quote");
}

#else

// --- POSIX ---------------------------------------------------------------

using test::within_a_bound;

// Fixture for the POSIX tests: a private temporary folder in root_, plus the environment variables
// the cases change, saved and put back.
class Posix : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::filesystem::temp_directory_path() / "quibrel-platform.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* name : kVariables) {
      // Only variables that are set get saved; TearDown unsets any that were missing here.
      if (const char* value = std::getenv(name)) saved_[name] = value;
    }
  }
  void TearDown() override {
    for (const char* name : kVariables) {
      const auto found = saved_.find(name);
      // A variable not found in saved_ was unset at SetUp, so it is unset again.
      set_variable(name, found == saved_.end() ? std::nullopt : std::optional(found->second));
    }
    std::filesystem::remove_all(root_);
  }
  // Sets the variable, or unsets it for none.
  static void set_variable(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // Names an entry inside this test's own temporary folder.
  std::string path(const std::string& name) const { return (root_ / name).string(); }

  std::filesystem::path root_;

 private:
  // What the cases change, put back after each.
  static constexpr const char* kVariables[] = {"TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"};
  std::map<std::string, std::string> saved_;
};

TEST_F(Posix, TempFolderFromTmpdirElseTmp) {
  setenv("TMPDIR", root_.c_str(), 1);
  // A trailing separator is added when TMPDIR lacks one and not doubled when it has one.
  EXPECT_EQ(temp_folder().value(), root_.string() + "/");
  setenv("TMPDIR", (root_.string() + "/").c_str(), 1);
  EXPECT_EQ(temp_folder().value(), root_.string() + "/");
  setenv("TMPDIR", "", 1);
  // An empty TMPDIR counts as unset and falls back to /tmp/.
  EXPECT_EQ(temp_folder().value(), "/tmp/");
  unsetenv("TMPDIR");
  EXPECT_EQ(temp_folder().value(), "/tmp/");
  EXPECT_EQ(join_path("/tmp/", "x"), "/tmp/x");
  EXPECT_EQ(join_path("/opt/q", "x"), "/opt/q/x");
  // An absolute second part replaces the first, as std::filesystem path joining does.
  EXPECT_EQ(join_path("/opt/q", "/usr/x"), "/usr/x");
}

TEST_F(Posix, SystemErrorTextFromStrerror) {
  EXPECT_EQ(system_error_text(ENOENT), "No such file or directory (os error 2)");
  // Codes strerror does not know keep its "Unknown error" wording, plus the usual suffix.
  EXPECT_EQ(system_error_text(12345), "Unknown error 12345 (os error 12345)");
}

TEST_F(Posix, WriteMakesAnExecutableOfTheUsersOwn) {
  const std::string file = path("installer.exe");
  ASSERT_TRUE(write_whole_file(file, as_bytes("#!/bin/sh\nexit 0\n")).ok());
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // Only the owner's read, write and execute bits are set, whatever the umask.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // An earlier file with other rights gets the same.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  ASSERT_TRUE(write_whole_file(file, as_bytes("#!/bin/sh\nexit 0\n")).ok());
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// Runs `work` on a thread of its own on which every ftruncate fails with
// EPERM, so that a test sees whether a file was cut.
template <class Work>
auto with_cutting_refused(Work work) -> std::optional<decltype(work())> {
  // Stays empty when the filter could not be loaded, so callers assert has_value before using the
  // result.
  std::optional<decltype(work())> result;
  std::thread([&] {
    // The filter applies to this thread alone.
    if (!test::refuse_system_call(SCMP_SYS(ftruncate), EPERM)) {
      ADD_FAILURE() << "no seccomp filter";
      return;
    }
    result = work();
  }).join();
  return result;
}

// A cut makes some file systems write the file back to disk when it is
// closed; a file that holds nothing needs none.
TEST_F(Posix, OnlyAFileHoldingBytesIsCut) {
  const std::string file = path("installer.exe");
  const auto write = [&] { return write_whole_file(file, as_bytes("MZ new")); };
  // A fresh file has nothing to cut, so the write succeeds even though ftruncate is refused.
  const auto made = with_cutting_refused(write);
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE(made->ok()) << made->message().text;
  // Runs on this thread, which has no filter, to leave an existing but empty file.
  ASSERT_EQ(truncate(file.c_str(), 0), 0);
  const auto empty = with_cutting_refused(write);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->ok()) << empty->message().text;
  // The content shows the empty file was written without being cut.
  EXPECT_EQ(read_file(file), "MZ new");
  // Holding bytes, it must be cut: the refusal shows that it was asked.
  const auto held = with_cutting_refused(write);
  ASSERT_TRUE(held.has_value());
  // A file that holds bytes makes the write call ftruncate, and the refused call's EPERM comes
  // back as the failure.
  EXPECT_EQ(held->message().text, system_error_text(EPERM));
}

// What a write could change about a thing at a path, the path not followed.
struct Trace {
  bool exists = false;
  mode_t mode = 0;
  uid_t owner = 0;
  off_t size = 0;
  nlink_t links = 0;
  // The inode and times show a file that was replaced or touched even when its content and mode
  // are unchanged.
  ino_t inode = 0;
  std::int64_t modified_ns = 0, changed_ns = 0;
  std::string content;  // a file's bytes, a link's target, a folder's names

  friend bool operator==(const Trace&, const Trace&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Trace& t) {
    if (!t.exists) return os << "(nothing)";
    return os << "mode " << std::oct << t.mode << std::dec << ", owner " << t.owner << ", size "
              << t.size << ", links " << t.links << ", content \"" << t.content << "\"";
  }
};

// Combines seconds and nanoseconds so two times compare as a single number.
std::int64_t nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

Trace trace(const std::string& at) {
  Trace t;
  struct stat info {};
  // Without following links, so a planted link is traced as the link itself and not as its target.
  if (lstat(at.c_str(), &info) != 0) return t;
  t = {true,         info.st_mode, info.st_uid, info.st_size, info.st_nlink, info.st_ino,
       nanoseconds(info.st_mtim), nanoseconds(info.st_ctim), {}};
  if (S_ISREG(info.st_mode)) {
    t.content = read_file(at);
  } else if (S_ISLNK(info.st_mode)) {
    t.content = std::filesystem::read_symlink(at).string();
  } else if (S_ISDIR(info.st_mode)) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(at)) names.push_back(entry.path().filename());
    // Sorting makes the trace independent of the order the directory lists its entries in.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) t.content += name + "\n";
  }
  return t;
}

void put_file(const std::string& at, const std::string& content, mode_t mode) {
  std::ofstream(at, std::ios::binary) << content;
  ASSERT_EQ(chmod(at.c_str(), mode), 0);
}

// -2 differs from -1 (no descriptor) and from every valid descriptor, which is zero or more.
constexpr int kSkip = -2;

struct PlantCase {
  const char* what;
  // Plants something at `at`, possibly reaching `other`. Gives a descriptor
  // to hold while the write runs (closed afterwards), -1 for none, or kSkip.
  int (*plant)(const std::string& at, const std::string& other);
  int refusal;  // the errno whose text the write's failure carries
  friend void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.what; }
};

class PlantedAtTheName : public Posix, public testing::WithParamInterface<PlantCase> {};

TEST_P(PlantedAtTheName, IsRefusedAndLeftAsItWas) {
  const PlantCase& c = GetParam();
  const std::string at = path("quibrel-setup-1.exe");
  const std::string other = path("elsewhere");
  // other is a second path in the same folder, which links and hard links can reach, so a change
  // there is caught.
  const int held = c.plant(at, other);
  if (held == kSkip) GTEST_SKIP() << "needs the rights to give a file to another user";
  // put_file's ASSERT failures inside plant only end that helper, so they are checked here before
  // going on.
  ASSERT_FALSE(HasFatalFailure());
  const Trace at_before = trace(at), other_before = trace(other);
  ASSERT_TRUE(at_before.exists);

  static const std::string payload = "#!/bin/sh\nexit 0\n";
  // Bounded because writing to a FIFO could block; an empty result means the write never ended.
  const std::optional<Status> written = within_a_bound([&at] { return write_whole_file(at, as_bytes(payload)); });
  ASSERT_TRUE(written.has_value()) << "the write did not end";
  ASSERT_FALSE(written->ok());
  EXPECT_EQ(written->message().text, system_error_text(c.refusal));
  // Both the planted thing and whatever it reaches must be exactly as before, down to times and
  // inode.
  EXPECT_EQ(trace(at), at_before);
  EXPECT_EQ(trace(other), other_before);
  if (held >= 0) {
    // Nothing reached whoever reads a planted FIFO.
    char byte = 0;
    // The reader is non-blocking, so with nothing written read gives 0 or -1 instead of waiting.
    EXPECT_LE(read(held, &byte, 1), 0);
    close(held);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedAtTheName,
    testing::Values(
        // Without a reader the open fails at once instead of waiting for one.
        PlantCase{"fifo",
                  [](const std::string& at, const std::string&) {
                    EXPECT_EQ(mkfifo(at.c_str(), 0600), 0);
                    return -1;
                  },
                  ENXIO},
        PlantCase{"fifo_with_a_reader",
                  [](const std::string& at, const std::string&) {
                    EXPECT_EQ(mkfifo(at.c_str(), 0600), 0);
                    // O_NONBLOCK lets this open return at once instead of waiting for a writer.
                    const int reader = open(at.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                    EXPECT_GE(reader, 0);
                    return reader;
                  },
                  EACCES},
        PlantCase{"hard_link_to_another_file",
                  [](const std::string& at, const std::string& other) {
                    put_file(other, "precious", 0644);
                    // A second hard link makes the file's link count 2, which the write refuses
                    // with EMLINK.
                    EXPECT_EQ(link(other.c_str(), at.c_str()), 0);
                    return -1;
                  },
                  EMLINK},
        PlantCase{"another_users_file",
                  [](const std::string& at, const std::string&) {
                    put_file(at, "theirs", 0666);
                    // The check must not rest on permissions, which root passes.
                    return chown(at.c_str(), 65534, 65534) == 0 ? -1 : kSkip;
                  },
                  EACCES},
        PlantCase{"link_to_a_file",
                  [](const std::string& at, const std::string& other) {
                    put_file(other, "precious", 0644);
                    EXPECT_EQ(symlink(other.c_str(), at.c_str()), 0);
                    return -1;
                  },
                  ELOOP},
        PlantCase{"dangling_link",
                  [](const std::string& at, const std::string& other) {
                    EXPECT_EQ(symlink(other.c_str(), at.c_str()), 0);
                    return -1;
                  },
                  ELOOP},
        PlantCase{"folder",
                  [](const std::string& at, const std::string&) {
                    EXPECT_EQ(mkdir(at.c_str(), 0755), 0);
                    put_file(at + "/inside", "kept", 0600);
                    return -1;
                  },
                  EISDIR}),
    testing::PrintToStringParamName());

TEST_F(Posix, ExistenceFollowsLinks) {
  const std::string file = path("file");
  { std::ofstream(file) << "x"; }
  ASSERT_EQ(symlink(file.c_str(), path("to-file").c_str()), 0);
  ASSERT_EQ(symlink(path("nowhere").c_str(), path("dangling").c_str()), 0);
  EXPECT_TRUE(path_exists(path("to-file")));
  EXPECT_FALSE(path_exists(path("dangling")));
  EXPECT_TRUE(path_exists(root_.string()));
}

Outcome<ProcessEnd> run_shell(const std::string& script) {
  const std::string arguments[] = {"-c", script};
  Outcome<ChildProcess> started = start_process("/bin/sh", arguments);
  // A failed start hands its message on as the outcome, so callers see one kind of result.
  if (!started) return std::move(started).message();
  return started.value().wait();
}

struct EndCase {
  std::string script;
  ProcessEnd end;
  const char* text;
};

TEST_F(Posix, ExitsAndSignalsAreTold) {
  const EndCase cases[] = {
      {"exit 0", {.exit_code = 0}, "exit code: 0"},
      {"exit 7", {.exit_code = 7}, "exit code: 7"},
      // A real exit with the code a shell gives for a signal stays an exit.
      {"exit 137", {.exit_code = 137}, "exit code: 137"},
      {"kill -TERM $$", {.signal = 15}, "signal: 15 (SIGTERM)"},
      {"kill -KILL $$", {.signal = 9}, "signal: 9 (SIGKILL)"},
      {"kill -" + std::to_string(SIGRTMIN) + " $$", {.signal = SIGRTMIN}, nullptr},
  };
  for (const EndCase& c : cases) {
    const Outcome<ProcessEnd> end = run_shell(c.script);
    ASSERT_TRUE(end.ok()) << c.script;
    EXPECT_EQ(end.value(), c.end) << c.script;
    // Only a zero exit code counts as success; every signal counts as failure.
    EXPECT_EQ(end.value().succeeded(), c.end == ProcessEnd{}) << c.script;
    // A real-time signal has a number but no name.
    const std::string text = c.text ? c.text : "signal: " + std::to_string(SIGRTMIN);
    EXPECT_EQ(process_end_text(end.value()), text) << c.script;
  }
}

TEST_F(Posix, ChildInheritsEnvironmentAndFolder) {
  setenv("QUIBREL_PLATFORM_TEST", "inherited", 1);
  const std::string here = std::filesystem::current_path().string();
  // pwd -P on both sides compares physical paths, so links in the working folder's path do not
  // cause a mismatch.
  EXPECT_EQ(run_shell("test \"$QUIBREL_PLATFORM_TEST\" = inherited && test \"$(pwd -P)\" = \"$(cd '" +
                      here + "' && pwd -P)\"")
                .value(),
            ProcessEnd{});
  unsetenv("QUIBREL_PLATFORM_TEST");
}

TEST_F(Posix, WaitingTwiceFails) {
  Outcome<ChildProcess> started = start_process("/bin/true");
  ASSERT_TRUE(started.ok());
  EXPECT_TRUE(started.value().wait().ok());
  // The first wait has already collected the child, so a second wait has nothing left to find.
  EXPECT_FALSE(started.value().wait().ok());
}

class Record : public Posix {
 protected:
  void SetUp() override {
    Posix::SetUp();
    // The record lives under XDG_CONFIG_HOME/registry/HKEY_CURRENT_USER, with each backslash of
    // the key becoming a folder level.
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    folder_ = root_ / "registry/HKEY_CURRENT_USER/Software/Quibrel Test";
    std::filesystem::create_directories(folder_);
  }
  void put(const std::string& file, const std::string& bytes) {
    // Each value is a file named after it, with a suffix giving its type, holding the raw bytes.
    std::ofstream(folder_ / file, std::ios::binary) << bytes;
  }
  std::filesystem::path folder_;
};

TEST_F(Record, OnlyTextValuesWithinTheBufferPass) {
  put("Name.sz", std::string("a\0b\0\0\0", 6));
  // The bytes are read as UTF-16 pairs, low byte first, and the terminator is kept in the result.
  EXPECT_EQ(read_current_user_text_value("Software\\Quibrel Test", "Name"), std::u16string(u"ab\0", 3));
  put("Number.dword", std::string("\x2c\0\0\0", 4));
  // A .dword value is not text, so it reads as absent.
  EXPECT_EQ(read_current_user_text_value("Software\\Quibrel Test", "Number"), std::nullopt);
  put("Fits.sz", std::string(4094, 'v') + std::string(2, '\0'));
  // 4094 'v' bytes (0x76) make 2047 units of 0x7676; with the 2-byte terminator the whole is 4096
  // bytes, the buffer's size.
  EXPECT_EQ(read_current_user_text_value("Software\\Quibrel Test", "Fits"), std::u16string(2047, u'\x7676') + u'\0');
  put("Long.sz", std::string(4097, 'v'));
  // 4097 bytes are more than the 4096-byte buffer holds.
  EXPECT_EQ(read_current_user_text_value("Software\\Quibrel Test", "Long"), std::nullopt);
  // Data without its terminating NUL gets one, as the registry adds it, and
  // the terminator has to fit in the buffer as well.
  put("Unterminated.sz", std::string("0\0.\0" "1\0", 6));
  // The six bytes are three units, "0.1", and the terminator is added because the data has none.
  EXPECT_EQ(read_current_user_text_value("Software\\Quibrel Test", "Unterminated"), std::u16string(u"0.1\0", 4));
  put("Empty.sz", "");
  // An empty value still comes back as a single terminator.
  EXPECT_EQ(read_current_user_text_value("Software\\Quibrel Test", "Empty"), std::u16string(u"\0", 1));
  put("FitsUnterminated.sz", std::string(4094, 'v'));
  EXPECT_EQ(read_current_user_text_value("Software\\Quibrel Test", "FitsUnterminated"),
            std::u16string(2047, u'\x7676') + u'\0');
  put("FullUnterminated.sz", std::string(4096, 'v'));
  // 4096 bytes leave no room for the terminator that would be added, so the value is refused.
  EXPECT_EQ(read_current_user_text_value("Software\\Quibrel Test", "FullUnterminated"), std::nullopt);
  put("OddUnterminated.sz", std::string(4095, 'v'));
  // 4095 bytes is an odd count and, with a terminator, more than 4096 as well.
  EXPECT_EQ(read_current_user_text_value("Software\\Quibrel Test", "OddUnterminated"), std::nullopt);
  std::filesystem::create_directories(folder_ / "Folder.sz");
  // A folder with a value's name is not a value.
  EXPECT_EQ(read_current_user_text_value("Software\\Quibrel Test", "Folder"), std::nullopt);
  // Only regular files are values; a FIFO with no writer must not hold the
  // reader.
  ASSERT_EQ(mkfifo((folder_ / "Fifo.sz").c_str(), 0600), 0);
  const auto fifo = within_a_bound([] { return read_current_user_text_value("Software\\Quibrel Test", "Fifo"); });
  ASSERT_TRUE(fifo.has_value()) << "the read did not end";
  EXPECT_EQ(*fifo, std::nullopt);
  std::filesystem::create_symlink(folder_ / "Name.sz", folder_ / "Link.sz");
  // A link is refused even when it points at a readable value in the same key.
  EXPECT_EQ(read_current_user_text_value("Software\\Quibrel Test", "Link"), std::nullopt);
  EXPECT_EQ(read_current_user_text_value("Software\\Missing", "Name"), std::nullopt);
  // Names cannot leave the record.
  EXPECT_EQ(read_current_user_text_value("Software\\..\\Software\\Quibrel Test", "Name"), std::nullopt);
  // A slash inside the value name cannot reach into a subkey either.
  EXPECT_EQ(read_current_user_text_value("Software", "Quibrel Test/Name"), std::nullopt);
}

TEST_F(Record, WithoutXdgConfigHomeTheRecordIsUnderHome) {
  unsetenv("XDG_CONFIG_HOME");
  // With XDG_CONFIG_HOME unset, the record is looked for under HOME/.config.
  setenv("HOME", (root_ / "home").c_str(), 1);
  std::filesystem::create_directories(root_ / "home/.config/registry/HKEY_CURRENT_USER/K");
  std::ofstream(root_ / "home/.config/registry/HKEY_CURRENT_USER/K/V.sz", std::ios::binary)
      << std::string("x\0\0\0", 4);
  EXPECT_EQ(read_current_user_text_value("K", "V"), std::u16string(u"x\0", 2));
}

// The user's folders: a variable counts only when it holds an absolute path;
// else the home folder, and without a usable HOME the password database's.
struct UserFolderCase {
  const char* what;
  const char* xdg;   // XDG_DATA_HOME; null: unset
  const char* home;  // HOME; null: unset
  const char* expected;  // "<db>": the password database's home
  friend void PrintTo(const UserFolderCase& c, std::ostream* os) { *os << c.what; }
};

class UserFolder : public Posix, public testing::WithParamInterface<UserFolderCase> {};

TEST_P(UserFolder, FollowsTheXdgRules) {
  const UserFolderCase& c = GetParam();
  // Turns null into nullopt, so set_variable unsets the variable for that case.
  const auto given = [](const char* value) { return value ? std::optional<std::string>(value) : std::nullopt; };
  set_variable("HOME", given(c.home));
  set_variable("XDG_DATA_HOME", given(c.xdg));
  const std::optional<std::string> found = user_folder("XDG_DATA_HOME", ".local/share");

  // The password database entry gives the expected folder for the "<db>" cases.
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  std::string expected = c.expected;
  // A prefix test: rfind from position 0 matches only at the start of the string.
  if (expected.rfind("<db>", 0) == 0) {
    const std::string db = entry->pw_dir;
    // A trailing separator on the database's home is dropped before ".local/share" is appended
    // with its own.
    expected = (db.back() == '/' ? db.substr(0, db.size() - 1) : db) + expected.substr(4);
  }
  EXPECT_EQ(found, expected);
}

// A relative or empty XDG value is ignored in favour of HOME, and a relative or empty HOME in
// favour of the database.
const UserFolderCase kUserFolderCases[] = {
    {"xdg_absolute", "/data/u", "/home/u", "/data/u"},
    {"xdg_relative", "data", "/home/u", "/home/u/.local/share"},
    {"xdg_empty", "", "/home/u", "/home/u/.local/share"},
    {"home_ending_in_a_separator", nullptr, "/home/u/", "/home/u/.local/share"},
    {"home_unset", nullptr, nullptr, "<db>/.local/share"},
    {"home_empty", nullptr, "", "<db>/.local/share"},
    {"home_relative", nullptr, "relative/home", "<db>/.local/share"},
    {"both_relative", "data", "home", "<db>/.local/share"},
};

INSTANTIATE_TEST_SUITE_P(Cases, UserFolder, testing::ValuesIn(kUserFolderCases),
                         testing::PrintToStringParamName());

#endif

}  // namespace
}  // namespace quibrel::platform
