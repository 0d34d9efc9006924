#include "window/commands.h"

#include <utility>

#include "common/version.h"
#include "shell/task_runtime.h"
#include "window/install_command.h"

namespace quibrel::window {
namespace {

constexpr char kAppNotFound[] = "kurulan uygulama bulunamadı";
constexpr char kAppStartFailed[] = "uygulama açılamadı: ";

// Exit requests come before the reply: the page may never see it, and does
// nothing with it. Gives false when the process had to end here.
bool request_exit(const CommandPorts& ports) {
  if (ports.request_exit(0)) return true;
  // The main loop is gone: clean up and end the process directly.
  ports.cleanup_before_exit();
  ports.exit_process(0);
  return false;
}

void launch(const CommandPorts& ports, shell::ReplyChannel reply) {
  const auto program = ports.installed_exe_path();
  if (!program) {
    reply.reject(kAppNotFound);
    return;
  }
  const Status started = ports.start_program(*program);
  if (!started) {
    reply.reject(kAppStartFailed + started.message().text);
    return;
  }
  if (request_exit(ports)) reply.resolve(nullptr);
}

void fallback_classic(const CommandPorts& ports, shell::ReplyChannel reply) {
  const Status started = ports.run_classic_installer();
  if (!started) {
    reply.reject(started.message().text);
    return;
  }
  if (request_exit(ports)) reply.resolve(nullptr);
}

void install(const CommandPorts& ports, shell::ReplyChannel reply) {
  shell::TaskRuntime& runtime = ports.runtime();
  // Detached: only the page learns of its end, through the reply.
  runtime.spawn(install_command(std::move(reply), runtime, ports.run_silent_install));
}

}  // namespace

std::optional<Command> match_command(std::string_view name) {
  switch (name.size()) {
    case 6:
      if (name == "launch") return Command::launch;
      break;
    case 7:
      if (name == "install") return Command::install;
      if (name == "version") return Command::version;
      break;
    case 16:
      if (name == "fallback_classic") return Command::fallback_classic;
      break;
    default:
      break;
  }
  return std::nullopt;
}

bool dispatch(const CommandPorts& ports, std::string_view name, shell::ReplyChannel reply) {
  const auto command = match_command(name);
  if (!command) return false;
  switch (*command) {
    case Command::version:
      reply.resolve(std::string(kSetupVersion));
      break;
    case Command::install:
      install(ports, std::move(reply));
      break;
    case Command::launch:
      launch(ports, std::move(reply));
      break;
    case Command::fallback_classic:
      fallback_classic(ports, std::move(reply));
      break;
  }
  return true;
}

bool invoke_handler(shell::InvokeCall call) {
  // The arguments are never read: none of the commands takes any.
  return dispatch(system_ports(call.app), call.name, std::move(call.reply));
}

}  // namespace quibrel::window
