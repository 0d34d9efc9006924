/*
 * Implements the GTK side of the shell application. build initialises GTK, fills a shared AppCore
 * with the context, the setup hook and the invoke handler, and records it in a process-wide
 * pointer. run creates the main loop, queues on_loop_started, runs the loop and then exits the
 * process. on_loop_started creates the windows marked for creation and then calls the setup hook,
 * all inside guarded. AppHandle copies share the core: request_exit posts a high-priority idle
 * callback, and once the loop has ended further requests return false.
 */
#include "shell/gtk_internal.h"
#include "shell/task_runtime.h"

#include "common/fault.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace quibrel::shell {
namespace detail {

// Marks the core faulted, so run exits with kFaultExitCode, and stops the loop if one exists.
void AppCore::fail() {
  faulted = true;
  if (loop != nullptr) g_main_loop_quit(loop);
}

// Only the first request sets the code, while later ones still quit the loop. For example, quit(3)
// followed by quit(0) exits with 3.
void AppCore::quit(int code) {
  if (!exit_requested) {
    exit_requested = true;
    exit_code = code;
  }
  if (loop != nullptr) g_main_loop_quit(loop);
}

namespace {

// The one application of the process, reachable from callbacks that outlive
// every handle (and kept reachable until the process ends).
std::shared_ptr<AppCore>* g_app = nullptr;

// The idle source owns it: the destroy notify given to g_idle_add_full deletes it once the
// callback removes the source. The weak reference keeps a queued request from owning the core.
struct ExitRequest {
  std::weak_ptr<AppCore> app;
  int code;
};

// Runs on the main loop. If the core is gone the request does nothing, and G_SOURCE_REMOVE makes
// it run only once.
gboolean on_exit_request(gpointer data) {
  auto* request = static_cast<ExitRequest*>(data);
  if (auto app = request->app.lock()) guarded(app.get(), [&] { app->quit(request->code); });
  return G_SOURCE_REMOVE;
}

// The windows whose definitions ask the shell to create them, before the
// setup hook runs; one that cannot be made is a fault.
void create_defined_windows(AppHandle& handle) {
  for (const auto& definition : handle.context().config.app.windows) {
    if (!definition.create) continue;
    auto builder = WebviewWindowBuilder::from_config(handle, definition);
    const std::string failed = "cannot create the window \"" + definition.label + "\": ";
    if (!builder.ok()) raise_fault(failed + builder.error().message);
    auto window = std::move(builder.value()).build();
    if (!window.ok()) raise_fault(failed + window.error().message);
  }
}

gboolean on_loop_started(gpointer data) {
  auto* app = static_cast<AppCore*>(data);
  guarded(app, [&] {
    // The callback gets only the raw core, so the handle is made from g_app, the shared owner.
    AppHandle handle(*g_app);
    create_defined_windows(handle);
    // Without a setup hook, the defined windows are all that gets created.
    if (!app->setup) return;
    Status status = app->setup(handle);
    if (!status.ok()) {
      raise_fault("Failed to setup app: error encountered during setup hook: " + status.message().text);
    }
  });
  return G_SOURCE_REMOVE;
}

void flush_streams() {
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace
}  // namespace detail

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}

AppHandle::AppHandle(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

const ApplicationContext& AppHandle::context() const { return core_->context; }

std::optional<Window> AppHandle::get_window(std::string_view label) const {
  const auto found = core_->windows.find(label);
  if (found == core_->windows.end()) return std::nullopt;
  return Window(found->second);
}

bool AppHandle::request_exit(int code) const {
  // Once the loop has ended no callback would run, so nothing is queued and the caller learns it
  // from false.
  if (core_->loop_ended.load()) return false;
  auto* request = new detail::ExitRequest{core_, code};
  // High priority puts the exit ahead of default-priority idle work such as on_loop_started.
  g_idle_add_full(G_PRIORITY_HIGH, detail::on_exit_request, request,
                  [](gpointer data) { delete static_cast<detail::ExitRequest*>(data); });
  return true;
}

void AppHandle::cleanup_before_exit() const {
  core_->loop_ended.store(true);
  // Workers hold nothing that must finish; blocking jobs (an installer
  // being waited for) are left to the end of the process.
  detail::flush_streams();
}

TaskRuntime& AppHandle::runtime() const { return task_runtime(); }

ShellResult<Application> build(Builder builder, ApplicationContext context) {
  // The display is checked before the duplicate-build guard, so a second build without a display
  // reports Display, not Invalid.
  if (!gtk_init_check(nullptr, nullptr)) {
    return ShellError{ShellError::Kind::Display, "cannot open the display"};
  }
  if (detail::g_app != nullptr) {
    return ShellError{ShellError::Kind::Invalid, "an application was built already"};
  }
  auto core = std::make_shared<detail::AppCore>();
  core->context = std::move(context);
  core->setup = std::move(builder.setup_);
  core->invoke = std::move(builder.invoke_);
  if (core->context.assets) core->context.assets->set_up();
  // Heap-allocated and never released, so callbacks reach the core until the process ends. A
  // non-null value also makes any later build return Invalid.
  detail::g_app = new std::shared_ptr<detail::AppCore>(core);
  return Application(std::move(core));
}

void Application::run() && {
  detail::AppCore& app = *core_;
  app.loop = g_main_loop_new(nullptr, FALSE);
  // The windows and the hook run from the loop's first idle dispatch, after the loop is running.
  // The raw pointer stays valid because core_ outlives the loop.
  g_idle_add_full(G_PRIORITY_DEFAULT, detail::on_loop_started, &app, nullptr);
  g_main_loop_run(app.loop);
  // Set here as well because the loop may have stopped through quit rather than through
  // cleanup_before_exit.
  app.loop_ended.store(true);
  AppHandle(core_).cleanup_before_exit();
  // A fault takes precedence over any requested exit code.
  std::exit(app.faulted ? kFaultExitCode : app.exit_code);
}

}  // namespace quibrel::shell
