#pragma once
// Threads the program starts itself, with a chosen stack reservation.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/outcome.h"

namespace quibrel::platform {

// The longest thread name that every system keeps whole, in bytes (Linux
// keeps 15 and the terminating NUL, and refuses a longer name outright).
inline constexpr std::size_t kThreadNameMaxBytes = 15;

// A thread's name, checked as the program is compiled: a name that some
// system would not keep whole does not compile.
class ThreadName {
 public:
  template <std::size_t N>
  consteval ThreadName(const char (&text)[N]) : text_(text, N - 1) {  // NOLINT: implicit on purpose
    if (N - 1 > kThreadNameMaxBytes) throw "thread name longer than kThreadNameMaxBytes";
  }
  constexpr std::string_view view() const noexcept { return text_; }

 private:
  std::string_view text_;
};

// Names the calling thread, in fault reports and for the system (Windows:
// SetThreadDescription where the system has it).
void name_current_thread(ThreadName name);

// The system's name of the calling thread, as tools see it; empty when the
// system has none to give.
std::string current_system_thread_name();

// How a thread's body ended.
enum class ThreadEnd {
  returned,  // the body returned
  faulted,   // a fault escaped the body (it was reported where it was raised)
};

// A started thread; joined by `join`. Destroying a thread that was not
// joined detaches it.
class Thread {
 public:
  Thread(Thread&&) noexcept;
  Thread& operator=(Thread&&) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();

  // Waits without a time limit for the thread to end, then releases it.
  // The failure is the system error text of the failed wait.
  Outcome<ThreadEnd> join();

  struct State;

 private:
  friend Outcome<Thread> start_thread(ThreadName name, std::size_t stack_reservation,
                                      std::function<void()> body);
  explicit Thread(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// Starts `body` on a new thread whose stack reservation is `stack_reservation`
// bytes (Windows: CreateThread with STACK_SIZE_PARAM_IS_A_RESERVATION; POSIX:
// the attribute's stack size), named `name` (name_current_thread). The
// failure is the system error text of the failed start.
Outcome<Thread> start_thread(ThreadName name, std::size_t stack_reservation,
                             std::function<void()> body);

}  // namespace quibrel::platform
