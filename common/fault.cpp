/*
 * Keeps a name for each thread that fault reports print, writes every report to standard error,
 * then throws Fault so the fault unwinds to the top of its thread. run_as_main_thread names its
 * thread "main" and turns an escaping Fault into kFaultExitCode.
 */
#include "fault.h"

#include <cstdio>
#include <string>

namespace quibrel {
namespace {

// Each thread starts with this placeholder until it names itself.
thread_local std::string t_thread_name = "<unnamed>";

}  // namespace

void set_current_thread_name(std::string name) { t_thread_name = std::move(name); }

const std::string& current_thread_name() { return t_thread_name; }

void report_fault(std::string_view message, std::source_location where) {
  std::fprintf(stderr, "thread '%s' faulted at %s:%u:%u:\n%.*s\n", t_thread_name.c_str(),
               where.file_name(), static_cast<unsigned>(where.line()),
               static_cast<unsigned>(where.column()), static_cast<int>(message.size()),
               message.data());
  std::fflush(stderr);
}

void raise_fault(std::string_view message, std::source_location where) {
  report_fault(message, where);
  // The report is written before the throw, so whoever catches the Fault need not report it again.
  throw Fault{std::string(message)};
}

int run_as_main_thread(const std::function<void()>& body) {
  set_current_thread_name("main");
  try {
    body();
  } catch (const Fault&) {
    return kFaultExitCode;  // already reported where it was raised
  }
  return 0;
}

}  // namespace quibrel
