#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include "common/text.h"
#include "platform/posix.h"
#include "platform/system_error.h"

extern char** environ;

namespace quibrel::platform {
namespace {

using posix::Descriptor;
using posix::failed_with;

bool ignored_now(int signal) {
  struct sigaction action {};
  return ::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

void set_disposition(int signal, void (*handler)(int)) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  // Fails, harmlessly, for SIGKILL, SIGSTOP and the C library's own signals.
  ::sigaction(signal, &action, nullptr);
}

// The signals ignored when this process started, read before main and so
// before any library changed them (the toolkit ignores SIGPIPE): a program
// started from here gets those ignored (SIGHUP under nohup) and every other
// signal at its default.
struct SignalsAtStart {
  sigset_t ignored;
  SignalsAtStart() {
    sigemptyset(&ignored);
    for (int signal = 1; signal < NSIG; ++signal) {
      if (ignored_now(signal)) sigaddset(&ignored, signal);
    }
    // Ignored, as some starters leave it, SIGCHLD has the system reap every
    // child as it ends, and no wait would find the exit code.
    set_disposition(SIGCHLD, SIG_DFL);
    // Past a file-size limit the system ends a writing process with SIGXFSZ;
    // ignored, the write fails with EFBIG and the caller reports it. Before
    // main, since the toolkit's libraries write their caches from the start,
    // and the engine's processes, which inherit it, write too.
    set_disposition(SIGXFSZ, SIG_IGN);
  }
};

const SignalsAtStart signals_at_start;

// Marks every descriptor above the standard ones close-on-exec, one by one,
// where the kernel refuses close_range (before Linux 5.9 it is missing, on
// 5.9 and 5.10 it lacks the flag, and sandboxes may filter it). Only system
// calls: the open descriptors as /proc lists them, read into the stack, else
// every number below `bound`, taken before the fork.
void mark_close_on_exec_one_by_one(int bound) noexcept {
  const int listing = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) {
    for (int fd = STDERR_FILENO + 1; fd < bound; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return;
  }
  alignas(dirent64) char entries[4096];
  for (;;) {
    const ssize_t got = ::getdents64(listing, entries, sizeof entries);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      int fd = 0;
      const char* digit = entry->d_name;
      for (; *digit >= '0' && *digit <= '9'; ++digit) fd = fd * 10 + (*digit - '0');
      // "." and ".." are no numbers.
      if (*digit != '\0' || digit == entry->d_name) continue;
      if (fd > STDERR_FILENO && fd != listing) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  ::close(listing);
}

// In the new process, between the fork and the new program: only calls that
// are safe there. The program begins as it would from the desktop: with the
// dispositions the user started this process with, no signal blocked (the
// starting thread may block some), and nothing open beyond the standard
// descriptors, whatever this process or its starter left open. (posix_spawn
// can put a signal back to its default but not to ignored, as SIGCHLD must
// be when it was ignored at start.)
[[noreturn]] void become(const char* program, char* const arguments[], int report, int descriptor_bound) noexcept {
  for (int signal = 1; signal < NSIG; ++signal) {
    set_disposition(signal, sigismember(&signals_at_start.ignored, signal) == 1 ? SIG_IGN : SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) mark_close_on_exec_one_by_one(descriptor_bound);
  ::execve(program, arguments, environ);
  const int failure = errno;
  // The report's end closes with the new program; only a failure is written.
  while (::write(report, &failure, sizeof failure) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

}  // namespace

const sigset_t& posix::signals_ignored_at_start() noexcept { return signals_at_start.ignored; }

std::string process_end_text(const ProcessEnd& end) {
  if (end.signal == 0) return exit_status_text(end.exit_code);
  std::string text = "signal: " + std::to_string(end.signal);
  // Real-time signals have no abbreviation of their own.
  if (const char* name = sigabbrev_np(end.signal)) text += std::string(" (SIG") + name + ")";
  return text;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : id_(std::exchange(other.id_, 0)), waitable_(std::exchange(other.waitable_, false)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    close();
    id_ = std::exchange(other.id_, 0);
    waitable_ = std::exchange(other.waitable_, false);
  }
  return *this;
}

ChildProcess::~ChildProcess() { close(); }

// A process id is no handle: the child is left to run, and is reaped when
// this process ends.
void ChildProcess::close() noexcept { waitable_ = false; }

Outcome<ProcessEnd> ChildProcess::wait() {
  if (!waitable_) return failed_with(ECHILD);
  waitable_ = false;
  int status = 0;
  pid_t ended = 0;
  do {
    ended = ::waitpid(static_cast<pid_t>(id_), &status, 0);
  } while (ended < 0 && errno == EINTR);
  if (ended < 0) return failed_with(errno);
  if (WIFSIGNALED(status)) return ProcessEnd{.signal = WTERMSIG(status)};
  return ProcessEnd{.exit_code = static_cast<std::uint32_t>(WEXITSTATUS(status))};
}

Outcome<ChildProcess> start_process(const std::string& program,
                                    std::span<const std::string> arguments) {
  if (program.find('\0') != std::string::npos) {
    return OutcomeMessage{"the program path contains a NUL character"};
  }
  std::vector<std::string> owned{program};
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The new process writes why the program could not start into a pipe that
  // closes when the program starts: read until then, it gives the failure or
  // nothing.
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) return failed_with(errno);
  const Descriptor from_child(ends[0]);
  // For a child without /proc that cannot use close_range either.
  const long open_max = ::sysconf(_SC_OPEN_MAX);
  const int descriptor_bound = open_max > 0 && open_max < INT_MAX ? static_cast<int>(open_max) : 1024;
  // Until the new process has set its own dispositions, no handler of ours
  // may run in it.
  sigset_t everything, previous;
  sigfillset(&everything);
  ::pthread_sigmask(SIG_SETMASK, &everything, &previous);
  const pid_t pid = ::_Fork();
  if (pid == 0) become(program.c_str(), argv.data(), ends[1], descriptor_bound);
  const int fork_failure = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(ends[1]);
  if (pid < 0) return failed_with(fork_failure);

  int failure = 0;
  ssize_t got = 0;
  do {
    got = ::read(from_child.get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return failed_with(failure);
  }
  ChildProcess child;
  child.id_ = static_cast<std::uint32_t>(pid);
  child.waitable_ = true;
  return child;
}

}  // namespace quibrel::platform
