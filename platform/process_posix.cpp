#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include "common/text.h"
#include "platform/system_error.h"

extern char** environ;

namespace quibrel::platform {
namespace {

bool ignored_now(int signal) {
  struct sigaction action {};
  return ::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

sigset_t ignored_at_start_of_process() {
  sigset_t ignored;
  sigemptyset(&ignored);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (ignored_now(signal)) sigaddset(&ignored, signal);
  }
  return ignored;
}

// What the user started this process with, read before main and so before
// any library (the toolkit ignores SIGPIPE) changed it: a signal ignored then
// (SIGHUP under nohup) stays ignored in the programs started from here.
const sigset_t ignored_at_start = ignored_at_start_of_process();

// The signals that this process has come to ignore since it started.
sigset_t ignored_since_start() {
  sigset_t since;
  sigemptyset(&since);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (ignored_now(signal) && sigismember(&ignored_at_start, signal) != 1) sigaddset(&since, signal);
  }
  return since;
}

// Owns the spawn attributes and file actions for one start.
struct SpawnSettings {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSettings() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

// A started program begins as it would from the desktop: with the signal
// dispositions it would inherit there, no signal blocked (whichever thread
// starts it), and nothing open beyond the standard descriptors, whatever this
// process or the one that started it left open without close-on-exec.
int prepare_clean_start(SpawnSettings& settings) {
  const sigset_t reset = ignored_since_start();
  sigset_t none;
  sigemptyset(&none);
  if (int failed = posix_spawnattr_setsigdefault(&settings.attributes, &reset)) return failed;
  if (int failed = posix_spawnattr_setsigmask(&settings.attributes, &none)) return failed;
  if (int failed = posix_spawnattr_setflags(&settings.attributes,
                                            POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK)) {
    return failed;
  }
  return posix_spawn_file_actions_addclosefrom_np(&settings.actions, STDERR_FILENO + 1);
}

}  // namespace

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
  if (!waitable_) return OutcomeMessage{system_error_text(ECHILD)};
  waitable_ = false;
  int status = 0;
  pid_t ended = 0;
  do {
    ended = ::waitpid(static_cast<pid_t>(id_), &status, 0);
  } while (ended < 0 && errno == EINTR);
  if (ended < 0) return OutcomeMessage{system_error_text(errno)};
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

  SpawnSettings settings;
  if (const int failed = prepare_clean_start(settings)) return OutcomeMessage{system_error_text(failed)};
  pid_t pid = 0;
  const int failed =
      ::posix_spawn(&pid, program.c_str(), &settings.actions, &settings.attributes, argv.data(), environ);
  if (failed != 0) return OutcomeMessage{system_error_text(failed)};
  ChildProcess child;
  child.id_ = static_cast<std::uint32_t>(pid);
  child.waitable_ = true;
  return child;
}

}  // namespace quibrel::platform
