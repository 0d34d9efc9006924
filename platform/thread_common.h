#pragma once
// The part of a started thread that both system layers share.

#include <exception>
#include <functional>
#include <utility>

#include "common/fault.h"
#include "platform/thread.h"

namespace quibrel::platform {

struct Thread::State {
  State(ThreadName thread_name, std::function<void()> thread_body)
      : name(thread_name), body(std::move(thread_body)) {}

  ThreadName name;
  std::function<void()> body;
  bool faulted = false;
  void* handle = nullptr;  // Windows: the thread's handle
  unsigned long long id = 0;  // POSIX: the pthread_t
  bool joined = false;

  // Runs on the new thread: names it and keeps a fault from leaving it.
  void run() {
    name_current_thread(name);
    try {
      body();
    } catch (const Fault&) {
      faulted = true;  // already reported where it was raised
    }
    body = nullptr;
  }

  // After the thread has been joined.
  ThreadEnd end() const { return faulted ? ThreadEnd::faulted : ThreadEnd::returned; }
};

}  // namespace quibrel::platform
