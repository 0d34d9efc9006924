#pragma once
// Shared by the POSIX files of the layer only.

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

// A failed system call as the layer reports it: its system error text.
inline OutcomeMessage failed_with(int code) { return OutcomeMessage{system_error_text(code)}; }

}  // namespace quibrel::platform::posix
