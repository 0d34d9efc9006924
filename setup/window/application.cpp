/*
 * Prepares the shell builder with the setup hook and the invoke handler, builds the application
 * context on a thread of its own and waits for it, then builds and runs the shell, which never
 * returns. A thread that cannot be started or joined raises a fault, and so does a shell that
 * cannot be built. A context build that faulted ends the process at once instead.
 */
#include "window/application.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "common/fault.h"
#include "platform/thread.h"
#include "shell/app.h"
#include "window/commands.h"
#include "window/setup_window.h"

namespace quibrel::window {
namespace {

// The build runs on a thread with a stack of kContextThreadStack bytes. The main thread blocks in
// join, so the references the lambda captures stay valid for the whole build.
ApplicationContext build_on_context_thread(std::function<ApplicationContext()> build_context) {
  std::optional<ApplicationContext> context;
  auto thread = platform::start_thread(kContextThreadName, kContextThreadStack,
                                       [&context, &build_context] { context.emplace(build_context()); });
  if (!thread) raise_fault("unable to create thread with 8MiB stack: " + thread.message().text);

  auto end = thread.value().join();
  if (!end) raise_fault("failed to join thread: " + end.message().text);
  // An empty optional also counts as a fault, because the thread ended without emplacing a
  // context.
  if (end.value() == platform::ThreadEnd::faulted || !context) {
    // The thread's own report is on standard error already; the main thread
    // ends the process here without unwinding.
    std::fprintf(stderr, "%s\n", kContextFaultNotice);
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit skips atexit handlers and static destructors, so the flushes above are the only thing
    // that keeps buffered output.
    std::_Exit(kFaultExitCode);
  }
  return std::move(*context);
}

}  // namespace

void run_application(std::function<ApplicationContext()> build_context) {
  shell::Builder builder;
  builder.setup(&setup_window).invoke_handler(&invoke_handler);

  ApplicationContext context = build_on_context_thread(std::move(build_context));

  auto app = shell::build(std::move(builder), std::move(context));
  if (!app) raise_fault("kurulum penceresi açılamadı: " + app.error().debug_description());
  std::move(app.value()).run();
}

}  // namespace quibrel::window
