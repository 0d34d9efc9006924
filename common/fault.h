#pragma once
// Faults: a step that the program cannot do without has failed. The fault is
// reported on standard error at once (thread name, source position, message)
// and then unwinds to the top of its thread: there it ends the process with
// exit code 101, or, inside a task of the runtime, ends only that task.
// Expected failures never take this road; they travel as an OutcomeMessage.

#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace quibrel {

inline constexpr int kFaultExitCode = 101;

// What unwinds after a fault has been reported. A fault may carry no text.
struct Fault {
  std::optional<std::string> message;
};

[[noreturn]] void raise_fault(std::string_view message,
                              std::source_location where = std::source_location::current());

// Writes the report of a fault without unwinding (used where a fault is caught
// at a boundary that has to report it itself).
void report_fault(std::string_view message, std::source_location where);

// The calling thread's name, as fault reports show it. Threads the program
// starts name themselves; the process's first thread is "main".
void set_current_thread_name(std::string name);
const std::string& current_thread_name();

// Runs the body of the process's main thread: names it "main", and turns a
// fault that escapes into exit code 101. A normal return gives 0.
int run_as_main_thread(const std::function<void()>& body);

}  // namespace quibrel
