#pragma once
// The application: a builder with the program's setup hook and invoke
// handler, the built application that runs the one GTK main loop on the main
// thread, and the handle through which hooks and commands reach it.

#include "common/outcome.h"
#include "shell/context_fwd.h"
#include "shell/error.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quibrel::shell {

class AppHandle;
class Application;
class TaskRuntime;
class Window;
struct InvokeCall;

namespace detail {
struct AppCore;
}

// Runs once on the main thread when the main loop has started. A failure
// ends the process with a fault (exit code 101).
using SetupHook = std::function<Status(AppHandle& app)>;
// Gets every page call whose name is not a shell command. Returns false
// when it does not know the name; the shell then answers "Command {} not found".
using InvokeHandler = std::function<bool(InvokeCall call)>;

class Builder {
 public:
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(InvokeHandler handler);

 private:
  friend ShellResult<Application> build(Builder builder, ApplicationContext context);
  SetupHook setup_;
  InvokeHandler invoke_;
};

// A handle to the running application; cheap to copy, usable from any thread
// for request_exit, from the main thread for everything else.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<detail::AppCore> core);

  // The context the application was built from.
  const ApplicationContext& context() const;

  // The window registered under `label`, if it is still open.
  std::optional<Window> get_window(std::string_view label) const;

  // Posts an exit request with this exit code to the main loop. False when it
  // can no longer be posted (the loop has ended).
  bool request_exit(int code) const;

  // What has to happen before the process ends outside the main loop's own
  // exit: the loop is marked ended (request_exit then returns false) and
  // stdout and stderr are flushed. Workers and windows are left to the end of
  // the process.
  void cleanup_before_exit() const;

  // The shell's task runtime, created on first use.
  TaskRuntime& runtime() const;

  const std::shared_ptr<detail::AppCore>& core() const { return core_; }

 private:
  std::shared_ptr<detail::AppCore> core_;
};

class Application {
 public:
  AppHandle handle() const { return AppHandle(core_); }

  // Runs the main loop; the setup hook runs once when it has started. Ends
  // the process with the application's exit code, or with 101 after a fault
  // (a failed setup hook, or one escaping a callback of the loop).
  [[noreturn]] void run() &&;

 private:
  friend ShellResult<Application> build(Builder builder, ApplicationContext context);
  explicit Application(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::AppCore> core_;
};

// Opens the display and prepares the application; no window exists yet.
ShellResult<Application> build(Builder builder, ApplicationContext context);

}  // namespace quibrel::shell
