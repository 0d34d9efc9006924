// A program started from the setup starts as it would from the desktop,
// whatever the setup's libraries, threads or starter changed in it. Run with
// SIGHUP and SIGCHLD ignored and descriptor 7 open, as a starter may leave
// them (see the test's CMake definition), and again with close_range refused
// as older kernels and some sandboxes refuse it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "tests/platform/refuse_system_call.h"

namespace quibrel::platform {
namespace {

std::uint64_t status_mask(std::istream& in, const std::string& field) {
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
  }
  ADD_FAILURE() << "no " << field;
  return 0;
}

std::uint64_t own_mask(const std::string& field) {
  std::ifstream status("/proc/self/status");
  return status_mask(status, field);
}

// Read before main and before the platform layer's own reading, which resets
// SIGCHLD: what the starter gave.
struct AtStart {
  std::uint64_t ignored = own_mask("SigIgn");
};
const AtStart at_start __attribute__((init_priority(101)));
const std::uint64_t& ignored_at_start = at_start.ignored;

constexpr std::uint64_t bit(int signal) { return std::uint64_t{1} << (signal - 1); }

// The C library keeps the signals below SIGRTMIN for itself and leaves them
// ignored in every program it starts; no program may use them.
std::uint64_t without_the_libraries_own(std::uint64_t signals) {
  for (int signal = 32; signal < SIGRTMIN; ++signal) signals &= ~bit(signal);
  return signals;
}

std::set<int> own_standard_descriptors() {
  std::set<int> open;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) open.insert(fd);
  }
  return open;
}

struct Report {
  std::set<int> open;
  std::uint64_t blocked = ~std::uint64_t{0};
  std::uint64_t ignored = ~std::uint64_t{0};
};

Report start_reporter() {
  std::string folder = std::filesystem::temp_directory_path() / "quibrel-clean-start.XXXXXX";
  EXPECT_NE(mkdtemp(folder.data()), nullptr);
  const std::string file = folder + "/report";
  const std::string arguments[] = {file};
  Outcome<ChildProcess> started = start_process(QUIBREL_STATE_REPORTER, arguments);
  Report report;
  if (!started) {
    ADD_FAILURE() << started.message().text;
  } else {
    const Outcome<ProcessEnd> end = started.value().wait();
    EXPECT_TRUE(end.ok() && end.value().succeeded());
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    std::istringstream fds(line.substr(line.find(':') + 1));
    for (int fd; fds >> fd;) report.open.insert(fd);
    report.blocked = status_mask(in, "SigBlk");
    report.ignored = status_mask(in, "SigIgn");
  }
  std::filesystem::remove_all(folder);
  return report;
}

// Each case changes this process as its libraries or threads might, starts
// the reporter and undoes the change.
struct CleanStartCase {
  const char* what;
  std::function<Report()> start;
  friend void PrintTo(const CleanStartCase& c, std::ostream* os) { *os << c.what; }
};

Report with_sigpipe_ignored() {
  void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);  // as the toolkit does
  Report report = start_reporter();
  std::signal(SIGPIPE, previous);
  return report;
}

Report from_a_thread_blocking(bool everything) {
  Report report;
  std::thread([&] {
    sigset_t blocked;
    sigemptyset(&blocked);
    if (everything) {
      sigfillset(&blocked);
    } else {
      sigaddset(&blocked, SIGTERM);
      sigaddset(&blocked, SIGUSR1);
    }
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    report = start_reporter();
  }).join();
  return report;
}

Report with_descriptors_left_open() {
  // Opened without close-on-exec, as some libraries open /dev/urandom.
  const int random = open("/dev/urandom", O_RDONLY);
  int ends[2] = {-1, -1};
  EXPECT_EQ(pipe(ends), 0);
  Report report = start_reporter();
  for (int fd : {random, ends[0], ends[1]}) close(fd);
  return report;
}

Report with_many_descriptors_left_open() {
  // More than fit in one read of the open descriptors' listing, and far apart.
  std::vector<int> open_here;
  for (int i = 0; i < 600; ++i) open_here.push_back(dup(STDIN_FILENO));
  open_here.push_back(dup2(STDIN_FILENO, 1000));
  Report report = start_reporter();
  for (int fd : open_here) close(fd);
  return report;
}

const CleanStartCase kCases[] = {
    {"as_this_process_started", &start_reporter},
    {"sigpipe_ignored_here", &with_sigpipe_ignored},
    {"some_signals_blocked_in_the_starting_thread", [] { return from_a_thread_blocking(false); }},
    {"every_signal_blocked_in_the_starting_thread", [] { return from_a_thread_blocking(true); }},
    {"descriptors_open_without_close_on_exec", &with_descriptors_left_open},
    {"many_descriptors_open_without_close_on_exec", &with_many_descriptors_left_open},
};

class StartedAsAStarterLeftIt : public testing::Test {
 protected:
  void SetUp() override {
    // What the test's starter gives it.
    constexpr char kHowToStart[] =
        "; start this program as CTest does (`ctest -N -V -R platform.clean_start` shows it):\n"
        "  env --ignore-signal=HUP --ignore-signal=CHLD clean_start_tests 7</dev/null";
    ASSERT_NE(ignored_at_start & bit(SIGHUP), 0u) << "SIGHUP was not ignored at start" << kHowToStart;
    ASSERT_NE(ignored_at_start & bit(SIGCHLD), 0u) << "SIGCHLD was not ignored at start" << kHowToStart;
    ASSERT_NE(fcntl(7, F_GETFD), -1) << "descriptor 7 was not open at start" << kHowToStart;
  }
};

class CleanStart : public StartedAsAStarterLeftIt, public testing::WithParamInterface<CleanStartCase> {};

TEST_P(CleanStart, ChildStartsAsFromTheDesktop) {
  const Report report = GetParam().start();
  EXPECT_EQ(report.open, own_standard_descriptors());
  EXPECT_EQ(report.blocked, 0u);
  // Ignored at start (SIGHUP, as under nohup, and SIGCHLD) stays ignored;
  // nothing else is.
  EXPECT_EQ(without_the_libraries_own(report.ignored), without_the_libraries_own(ignored_at_start));
  EXPECT_EQ(report.ignored & bit(SIGPIPE), 0u);
}

// With SIGCHLD ignored, as this program was started, the system would reap
// every child at its end and no wait would find it.
TEST_F(StartedAsAStarterLeftIt, WaitReadsTheExitCode) {
  const std::string arguments[] = {"-c", "exit 3"};
  Outcome<ChildProcess> started = start_process("/bin/sh", arguments);
  ASSERT_TRUE(started.ok()) << started.message().text;
  const Outcome<ProcessEnd> end = started.value().wait();
  ASSERT_TRUE(end.ok()) << end.message().text;
  EXPECT_EQ(end.value(), ProcessEnd{.exit_code = 3});
}

INSTANTIATE_TEST_SUITE_P(Cases, CleanStart, testing::ValuesIn(kCases),
                         testing::PrintToStringParamName());

// --close-range-refused-with=ENOSYS (before Linux 5.9) or =EINVAL (5.9 and
// 5.10, which lack the close-on-exec flag): a system-call filter makes
// close_range fail so for this process and every program it starts.
bool refuse_close_range(const char* argument) {
  constexpr char kOption[] = "--close-range-refused-with=";
  if (std::strncmp(argument, kOption, sizeof kOption - 1) != 0) return false;
  const std::string error = argument + sizeof kOption - 1;
  const int code = error == "ENOSYS" ? ENOSYS : error == "EINVAL" ? EINVAL : 0;
  if (code == 0) return false;
  if (!test::refuse_system_call(SCMP_SYS(close_range), code)) return false;
  // The cases must find close_range refused, or they show nothing.
  return close_range(100, 100, CLOSE_RANGE_CLOEXEC) == -1 && errno == code;
}

}  // namespace
}  // namespace quibrel::platform

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (!quibrel::platform::refuse_close_range(argv[i])) {
      std::fprintf(stderr, "unknown argument, or no filter could be loaded: %s\n", argv[i]);
      return 2;
    }
  }
  return RUN_ALL_TESTS();
}
