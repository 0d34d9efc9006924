/*
 * Runs the POSIX side of program-started threads. start_thread builds a shared State and gives the
 * new thread a second, heap-held reference to it through pthread_create. The thread entry takes
 * that reference over and calls State::run. join waits with pthread_join and reads how the body
 * ended from State. A Thread destroyed without a join detaches instead.
 */
#include <pthread.h>

#include <cerrno>
#include <memory>
#include <string>

#include "common/fault.h"
#include "platform/posix.h"
#include "platform/thread.h"
#include "platform/thread_common.h"

namespace quibrel::platform {
namespace {

void* thread_entry(void* parameter) {
  // The thread keeps its own reference: it may outlive a detached Thread.
  std::unique_ptr<std::shared_ptr<Thread::State>> own(
      static_cast<std::shared_ptr<Thread::State>*>(parameter));
  (*own)->run();
  return nullptr;
}

}  // namespace

void name_current_thread(ThreadName name) {
  const std::string text(name.view());
  set_current_thread_name(text);
  // Fits by construction (ThreadName), so the system takes it whole.
  pthread_setname_np(pthread_self(), text.c_str());
}

std::string current_system_thread_name() {
  // Room for the longest name ThreadName allows plus the terminating NUL.
  char name[kThreadNameMaxBytes + 1] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0) return {};
  return name;
}

Thread::Thread(std::shared_ptr<State> state) : state_(std::move(state)) {}
Thread::Thread(Thread&&) noexcept = default;
Thread& Thread::operator=(Thread&&) noexcept = default;

Thread::~Thread() {
  // No join will come, so detaching lets the system reclaim the thread when it ends.
  if (state_ && !state_->joined) pthread_detach(static_cast<pthread_t>(state_->id));
}

Outcome<ThreadEnd> Thread::join() {
  // A moved-from Thread (null state) or one already joined gives EINVAL.
  if (!state_ || state_->joined) return posix::failed_with(EINVAL);
  const int failed = pthread_join(static_cast<pthread_t>(state_->id), nullptr);
  if (failed != 0) return posix::failed_with(failed);
  // Set only after a successful join, so the destructor does not detach a joined thread.
  state_->joined = true;
  return state_->end();
}

Outcome<Thread> start_thread(ThreadName name, std::size_t stack_reservation,
                             std::function<void()> body) {
  auto state = std::make_shared<Thread::State>(name, std::move(body));

  pthread_attr_t attributes;
  if (const int failed = pthread_attr_init(&attributes); failed != 0) {
    return posix::failed_with(failed);
  }
  // If the stack size is refused, pthread_create is skipped, but the attributes are still
  // destroyed.
  int failed = pthread_attr_setstacksize(&attributes, stack_reservation);
  pthread_t id{};
  // The reference stays owned here until pthread_create succeeds, so a failed start frees it.
  auto parameter = std::make_unique<std::shared_ptr<Thread::State>>(state);
  if (failed == 0) failed = pthread_create(&id, &attributes, &thread_entry, parameter.get());
  pthread_attr_destroy(&attributes);
  if (failed != 0) return posix::failed_with(failed);
  parameter.release();  // now the thread's
  state->id = static_cast<unsigned long long>(id);
  return Thread(std::move(state));
}

}  // namespace quibrel::platform
