#include <pthread.h>

#include <cerrno>
#include <memory>

#include "platform/system_error.h"
#include "platform/thread.h"
#include "platform/thread_common.h"

namespace quibrel::platform {
namespace {

void* thread_entry(void* parameter) {
  // The thread keeps its own reference: it may outlive a detached Thread.
  std::unique_ptr<std::shared_ptr<Thread::State>> own(
      static_cast<std::shared_ptr<Thread::State>*>(parameter));
  // The system keeps 15 bytes of a thread's name.
  pthread_setname_np(pthread_self(), (*own)->name.substr(0, 15).c_str());
  (*own)->run();
  return nullptr;
}

}  // namespace

Thread::Thread(std::shared_ptr<State> state) : state_(std::move(state)) {}
Thread::Thread(Thread&&) noexcept = default;
Thread& Thread::operator=(Thread&&) noexcept = default;

Thread::~Thread() {
  if (state_ && !state_->joined) pthread_detach(static_cast<pthread_t>(state_->id));
}

Outcome<ThreadEnd> Thread::join() {
  if (!state_ || state_->joined) return OutcomeMessage{system_error_text(EINVAL)};
  const int failed = pthread_join(static_cast<pthread_t>(state_->id), nullptr);
  if (failed != 0) return OutcomeMessage{system_error_text(failed)};
  state_->joined = true;
  return state_->end();
}

Outcome<Thread> start_thread(std::string name, std::size_t stack_reservation,
                             std::function<void()> body) {
  auto state = std::make_shared<Thread::State>(std::move(name), std::move(body));

  pthread_attr_t attributes;
  if (const int failed = pthread_attr_init(&attributes); failed != 0) {
    return OutcomeMessage{system_error_text(failed)};
  }
  int failed = pthread_attr_setstacksize(&attributes, stack_reservation);
  pthread_t id{};
  auto parameter = std::make_unique<std::shared_ptr<Thread::State>>(state);
  if (failed == 0) failed = pthread_create(&id, &attributes, &thread_entry, parameter.get());
  pthread_attr_destroy(&attributes);
  if (failed != 0) return OutcomeMessage{system_error_text(failed)};
  parameter.release();  // now the thread's
  state->id = static_cast<unsigned long long>(id);
  return Thread(std::move(state));
}

}  // namespace quibrel::platform
