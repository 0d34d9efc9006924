#pragma once
// Threads the program starts itself, with a chosen stack reservation.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "common/outcome.h"

namespace quibrel::platform {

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
  friend Outcome<Thread> start_thread(std::string name, std::size_t stack_reservation,
                                      std::function<void()> body);
  explicit Thread(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// Starts `body` on a new thread whose stack reservation is `stack_reservation`
// bytes (Windows: CreateThread with STACK_SIZE_PARAM_IS_A_RESERVATION; POSIX:
// the attribute's stack size). The thread carries `name` in fault reports
// (and, where the system has them, in its thread name). The failure is the
// system error text of the failed start.
Outcome<Thread> start_thread(std::string name, std::size_t stack_reservation,
                             std::function<void()> body);

}  // namespace quibrel::platform
