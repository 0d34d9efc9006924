// The command ports of the real program: the runner, the platform layer and
// the running application.
#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "runner/installer.h"
#include "runner/uninstall.h"
#include "shell/app.h"
#include "window/commands.h"

namespace quibrel::window {

CommandPorts system_ports(const shell::AppHandle& app) {
  CommandPorts ports;
  ports.installed_exe_path = [] { return installed_exe_path(); };
  ports.start_program = [](const std::string& program) -> Status {
    auto child = platform::start_process(program);
    if (!child) return std::move(child).message();
    return success();  // the handles close here; nobody waits for the program
  };
  ports.run_classic_installer = [] { return run_classic_installer(); };
  // The job captures nothing.
  ports.run_silent_install = static_cast<Status (*)()>(&run_silent_install);
  ports.request_exit = [app](int code) { return app.request_exit(code); };
  ports.cleanup_before_exit = [app] { app.cleanup_before_exit(); };
  ports.exit_process = [](int code) { std::exit(code); };
  ports.runtime = [app]() -> shell::TaskRuntime& { return app.runtime(); };
  return ports;
}

}  // namespace quibrel::window
