#pragma once
// What the GTK parts of the shell share: the application's core and each
// window's core. Main thread only, except where a member says otherwise.

#include "context/application_context.h"
#include "shell/app.h"
#include "shell/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <source_location>
#include <string>

namespace quibrel::shell::detail {

// The script world of the shell's own scripts when the page gets no global
// bridge object.
inline constexpr char kShellScriptWorld[] = "quibrel-shell";

struct AppCore {
  ApplicationContext context;
  SetupHook setup;
  InvokeHandler invoke;

  std::map<std::string, std::shared_ptr<WindowCore>, std::less<>> windows;
  GMainLoop* loop = nullptr;
  std::atomic<bool> loop_ended{false};  // any thread
  int exit_code = 0;
  bool exit_requested = false;
  bool faulted = false;

  // Ends the loop because a fault escaped a callback; run() then ends the
  // process with 101.
  void fail();
  // Ends the loop with this exit code (main thread).
  void quit(int code);
};

struct WindowCore {
  std::string label;
  bool maximizable = true;
  GtkWindow* window = nullptr;     // owned by GTK once shown; null after destroy
  WebKitWebView* webview = nullptr;
  WebKitWebContext* web_context = nullptr;  // ours (one ref)
  std::weak_ptr<AppCore> app;

  // The window's own page, loaded again when the page's process has ended;
  // a second end is a fault (see watch_page_process).
  std::string page_url;
  int page_process_ends = 0;

  // The last press of the primary button on the webview, for a move that the
  // page asks for: only a press that is still held can start one.
  bool primary_held = false;
  gint press_button = 0;
  gint press_x_root = 0;
  gint press_y_root = 0;
  guint32 press_time = 0;

  ~WindowCore();
};

// Runs a callback of the loop; a fault (or an exception) escaping it is
// reported and ends the loop, so that the process ends with 101.
template <class F>
void guarded(AppCore* app, F&& body, std::source_location where = std::source_location::current());

// Connects a handler whose data is a WindowTarget that lives as long as the
// connection.
struct WindowTarget {
  std::weak_ptr<WindowCore> window;
};
void connect_for_window(gpointer instance, const char* signal, GCallback handler,
                        const std::shared_ptr<WindowCore>& window);

// Keeps the window's page alive when its web process ends under it.
void watch_page_process(const std::shared_ptr<WindowCore>& window);

// Answers one page call of a window (runs on the main thread).
void handle_page_message(const std::shared_ptr<WindowCore>& window, JSCValue* value,
                         WebKitScriptMessageReply* reply);

}  // namespace quibrel::shell::detail

#include "common/fault.h"

#include <exception>

namespace quibrel::shell::detail {

template <class F>
void guarded(AppCore* app, F&& body, std::source_location where) {
  try {
    body();
  } catch (const Fault&) {
    if (app != nullptr) app->fail();  // reported where it was raised
  } catch (const std::exception& error) {
    report_fault(error.what(), where);
    if (app != nullptr) app->fail();
  } catch (...) {
    report_fault("unknown exception escaped a callback of the main loop", where);
    if (app != nullptr) app->fail();
  }
}

}  // namespace quibrel::shell::detail
