/*
 * Starts a program with CreateProcessW and keeps its process and thread handles in a ChildProcess
 * until wait() or destruction closes them. Moves hand the handles over and empty the source, so
 * only one object closes them. wait() blocks until the process ends, reads its exit code, then
 * closes both handles.
 */
#include "platform/process.h"

#include <utility>
#include <vector>

#include "common/text.h"
#include "platform/system_error.h"
#include "platform/win32.h"

namespace quibrel::platform {

// A Windows process always ends with an exit code.
std::string process_end_text(const ProcessEnd& end) { return exit_status_text(end.exit_code); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : id_(std::exchange(other.id_, 0)),
      process_(std::exchange(other.process_, nullptr)),
      thread_(std::exchange(other.thread_, nullptr)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    close();
    id_ = std::exchange(other.id_, 0);
    process_ = std::exchange(other.process_, nullptr);
    thread_ = std::exchange(other.thread_, nullptr);
  }
  return *this;
}

ChildProcess::~ChildProcess() { close(); }

// Nulling the fields after closing stops a later close, from wait() and then the destructor, from
// closing the same handles twice.
void ChildProcess::close() noexcept {
  if (process_) CloseHandle(process_);
  if (thread_) CloseHandle(thread_);
  process_ = nullptr;
  thread_ = nullptr;
}

Outcome<ProcessEnd> ChildProcess::wait() {
  if (!process_) return OutcomeMessage{system_error_text(ERROR_INVALID_HANDLE)};
  Outcome<ProcessEnd> result = OutcomeMessage{};
  if (WaitForSingleObject(process_, INFINITE) != WAIT_OBJECT_0) {
    result = OutcomeMessage{system_error_text(last_error_code())};
  } else {
    DWORD code = 0;
    if (GetExitCodeProcess(process_, &code)) {
      result = ProcessEnd{.exit_code = static_cast<std::uint32_t>(code)};
    } else {
      result = OutcomeMessage{system_error_text(last_error_code())};
    }
  }
  // Both handles close whether the wait succeeded or not, so a repeated wait() fails at the first
  // check.
  close();
  return result;
}

Outcome<ChildProcess> start_process(const std::string& program,
                                    std::span<const std::string> arguments) {
  if (program.find('\0') != std::string::npos) {
    return OutcomeMessage{"the program path contains a NUL character"};
  }
  // The path goes inside double quotes on the command line, where a quote of its own would end
  // that quoting early.
  if (program.find('"') != std::string::npos) {
    return OutcomeMessage{"the program path contains a double quote"};
  }
  std::wstring application = win32::wide(program);
  std::wstring command_line = L"\"" + application + L"\"";
  for (const std::string& argument : arguments) {
    command_line += L' ';
    command_line += win32::wide(argument);
  }
  // CreateProcessW may write into the command line it is given, so it gets a writable,
  // NUL-terminated copy.
  std::vector<wchar_t> mutable_line(command_line.begin(), command_line.end());
  mutable_line.push_back(L'\0');

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  const auto present = [](HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; };
  // With none of the three present the flag stays off; otherwise each missing one is passed as
  // null.
  if (present(input) || present(output) || present(error)) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = present(input) ? input : nullptr;
    startup.hStdOutput = present(output) ? output : nullptr;
    startup.hStdError = present(error) ? error : nullptr;
  }

  PROCESS_INFORMATION info{};
  // Inheritance on lets the child use the standard handles given above; the null environment and
  // folder take the caller's.
  if (!CreateProcessW(application.c_str(), mutable_line.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &info)) {
    return OutcomeMessage{system_error_text(last_error_code())};
  }
  ChildProcess child;
  child.id_ = info.dwProcessId;
  child.process_ = info.hProcess;
  child.thread_ = info.hThread;
  return child;
}

}  // namespace quibrel::platform
