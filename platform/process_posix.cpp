#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "common/text.h"
#include "platform/system_error.h"

extern char** environ;

namespace quibrel::platform {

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

  pid_t pid = 0;
  const int failed = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (failed != 0) return OutcomeMessage{system_error_text(failed)};
  ChildProcess child;
  child.id_ = static_cast<std::uint32_t>(pid);
  child.waitable_ = true;
  return child;
}

}  // namespace quibrel::platform
