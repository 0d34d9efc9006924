#pragma once
// The part of a started thread that both system layers share.

#include <exception>
#include <functional>
#include <string>

#include "common/fault.h"
#include "platform/thread.h"

namespace quibrel::platform {

struct Thread::State {
  std::string name;
  std::function<void()> body;
  bool faulted = false;
  void* handle = nullptr;  // Windows: the thread's handle
  unsigned long long id = 0;  // POSIX: the pthread_t
  bool joined = false;

  // Runs on the new thread: names it and keeps a fault from leaving it.
  void run() {
    set_current_thread_name(name);
    try {
      body();
    } catch (const Fault&) {
      faulted = true;  // already reported where it was raised
    }
    body = nullptr;
  }
};

}  // namespace quibrel::platform
