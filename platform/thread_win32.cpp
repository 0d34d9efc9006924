/*
 * Runs the Win32 side of program-started threads. start_thread builds a shared State and passes a
 * heap-held second reference to CreateThread. The entry takes ownership of that reference and runs
 * State::run. join waits on the handle, closes it and reads the ending from State. A Thread
 * destroyed unjoined only closes its handle, and the thread runs on. Names go to the program's own
 * record and, where kernel32 has it, SetThreadDescription.
 */
#include <memory>

#include "common/fault.h"
#include "common/text.h"
#include "platform/system_error.h"
#include "platform/thread.h"
#include "platform/thread_common.h"
#include "platform/win32.h"

namespace quibrel::platform {
namespace {

using win32::kernel_function;

using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PWSTR*);

DWORD WINAPI thread_entry(LPVOID parameter) {
  // The thread keeps its own reference: it may outlive a detached Thread.
  std::unique_ptr<std::shared_ptr<Thread::State>> own(
      static_cast<std::shared_ptr<Thread::State>*>(parameter));
  (*own)->run();
  return 0;
}

}  // namespace

void name_current_thread(ThreadName name) {
  const std::string text(name.view());
  set_current_thread_name(text);
  // Looked up at run time. Where kernel32 lacks the function, only the program's own record gets
  // the name.
  if (auto set = kernel_function<SetThreadDescriptionFunction>("SetThreadDescription")) {
    const std::wstring wname = win32::wide(text);
    set(GetCurrentThread(), wname.c_str());
  }
}

std::string current_system_thread_name() {
  auto get = kernel_function<GetThreadDescriptionFunction>("GetThreadDescription");
  PWSTR description = nullptr;
  // No function, a failed call or no text each give an empty name.
  if (!get || FAILED(get(GetCurrentThread(), &description)) || !description) return {};
  std::string name = win32::narrow(description);
  // The system allocates the description, and it is freed only after narrowing has copied it.
  LocalFree(description);
  return name;
}

Thread::Thread(std::shared_ptr<State> state) : state_(std::move(state)) {}
Thread::Thread(Thread&&) noexcept = default;
Thread& Thread::operator=(Thread&&) noexcept = default;

Thread::~Thread() {
  // Closing without waiting leaves the thread running, and its own reference keeps State alive.
  if (state_ && !state_->joined && state_->handle) CloseHandle(state_->handle);
}

Outcome<ThreadEnd> Thread::join() {
  // A moved-from Thread or one already joined gets the invalid-handle error text.
  if (!state_ || state_->joined) return OutcomeMessage{system_error_text(ERROR_INVALID_HANDLE)};
  const HANDLE handle = state_->handle;
  // Any result but the thread ending is reported with the last error's text.
  if (WaitForSingleObject(handle, INFINITE) != WAIT_OBJECT_0) {
    return OutcomeMessage{system_error_text(last_error_code())};
  }
  CloseHandle(handle);
  // Cleared, and the Thread marked joined, so the destructor does not close the handle a second
  // time.
  state_->handle = nullptr;
  state_->joined = true;
  return state_->end();
}

Outcome<Thread> start_thread(ThreadName name, std::size_t stack_reservation,
                             std::function<void()> body) {
  auto state = std::make_shared<Thread::State>(name, std::move(body));
  auto parameter = std::make_unique<std::shared_ptr<Thread::State>>(state);
  // With STACK_SIZE_PARAM_IS_A_RESERVATION, stack_reservation sets the reserved size, not the
  // committed one.
  HANDLE handle = CreateThread(nullptr, stack_reservation, &thread_entry, parameter.get(),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!handle) return OutcomeMessage{system_error_text(last_error_code())};
  // The thread frees this reference itself, so ownership leaves here only after a successful
  // start.
  parameter.release();  // now the thread's
  state->handle = handle;
  return Thread(std::move(state));
}

}  // namespace quibrel::platform
