#pragma once
// Starting another program and waiting for it.

#include <cstdint>
#include <span>
#include <string>

#include "common/outcome.h"

namespace quibrel::platform {

// How a waited-for process ended: by exiting with a code, or (POSIX) by a
// signal.
struct ProcessEnd {
  std::uint32_t exit_code = 0;  // when it exited
  int signal = 0;               // the signal that ended it; 0 when it exited

  bool succeeded() const noexcept { return signal == 0 && exit_code == 0; }
  friend bool operator==(const ProcessEnd&, const ProcessEnd&) = default;
};

// The exit-status text: "exit code: 2" (exit_status_text), or for a process
// ended by a signal its number and name, "signal: 9 (SIGKILL)".
std::string process_end_text(const ProcessEnd& end);

// A started process. Owns its handles (Windows: process and main thread) and
// closes them when destroyed, without waiting for the process.
class ChildProcess {
 public:
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Waits without a time limit and gives how the process ended, or the
  // failure's system error text. Closes the handles either way; a second
  // call fails.
  Outcome<ProcessEnd> wait();

  // The process id, for diagnostics in tests.
  std::uint32_t id() const noexcept { return id_; }

 private:
  friend Outcome<ChildProcess> start_process(const std::string& program,
                                             std::span<const std::string> arguments);
  ChildProcess() = default;
  void close() noexcept;

  std::uint32_t id_ = 0;
#ifdef _WIN32
  void* process_ = nullptr;
  void* thread_ = nullptr;
#else
  bool waitable_ = false;
#endif
};

// Starts `program` (a full path) with `arguments`, inheriting the caller's
// environment, current folder and standard handles. Windows: CreateProcessW
// with the path as application name, the command line of the quoted path
// followed by the arguments each after one blank, handle inheritance on and
// CREATE_UNICODE_ENVIRONMENT. The failure is the system error text, or a
// plain text when the path is refused before the system is asked. POSIX: the
// program starts clean, as from the desktop: the signals ignored when this
// process started are ignored (SIGHUP under nohup), every other one is at its
// default, none is blocked, and no descriptor is open beyond 0, 1 and 2
// (where the kernel refuses close_range too). This process keeps SIGCHLD at
// its default, whatever it was started with, so that wait() finds the child,
// and ignores SIGXFSZ, so that a write past a file-size limit fails instead
// of ending it.
Outcome<ChildProcess> start_process(const std::string& program,
                                    std::span<const std::string> arguments = {});

}  // namespace quibrel::platform
