#pragma once
// The command dispatcher: the page's four commands of the program. Every other
// name is declined, and the shell answers it with its own not-found text.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/outcome.h"
#include "shell/invoke.h"

namespace quibrel::shell {
class TaskRuntime;
}

namespace quibrel::window {

enum class Command { version, install, launch, fallback_classic };

// Byte for byte, by length first: no case folding, no trimming, no prefixes.
std::optional<Command> match_command(std::string_view name);

// What the commands need of the runner, the system and the application.
// invoke_handler binds them to the real ones; tests pass their own.
struct CommandPorts {
  std::function<std::optional<std::string>()> installed_exe_path;
  // Starts a program with no arguments and lets it go; the failure is the
  // start's own text (the system error text, or a plain text).
  std::function<Status(const std::string& program)> start_program;
  std::function<Status()> run_classic_installer;
  // The install job. It captures nothing: every run starts from scratch.
  std::function<Status()> run_silent_install;

  // Posts an exit request to the main loop; false when it cannot be posted.
  std::function<bool(int code)> request_exit;
  std::function<void()> cleanup_before_exit;
  std::function<void(int code)> exit_process;
  std::function<shell::TaskRuntime&()> runtime;
};

// Answers one call; true when the name is one of the program's commands (the
// reply has been sent, or the install command will send it).
bool dispatch(const CommandPorts& ports, std::string_view name, shell::ReplyChannel reply);

// The invoke handler the shell is built with.
bool invoke_handler(shell::InvokeCall call);

// The ports of the real program for a call of this application.
CommandPorts system_ports(const shell::AppHandle& app);

}  // namespace quibrel::window
