#pragma once
// Shared by the POSIX files of the layer only.

#include <signal.h>
#include <unistd.h>

#include "common/outcome.h"
#include "platform/system_error.h"

namespace quibrel::platform::posix {

// Closes a file descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }

 private:
  int fd_;
};

// The signals ignored when this process started, read before main by the
// start-up reading of process_posix.cpp, which also puts SIGCHLD at its
// default and ignores SIGXFSZ. A file whose calls count on that refers to it,
// so that every program of ours carries it.
const sigset_t& signals_ignored_at_start() noexcept;

// A failed system call as the layer reports it: its system error text.
inline OutcomeMessage failed_with(int code) { return OutcomeMessage{system_error_text(code)}; }

}  // namespace quibrel::platform::posix
