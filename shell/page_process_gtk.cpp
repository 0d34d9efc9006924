// The page's web process can end under the window: a crash, the memory
// limit, a kill. The frameless window would keep its last frame with nothing
// answering, its close button included, and no way out for the user.

#include "shell/gtk_internal.h"

#include <string>

namespace quibrel::shell::detail {
namespace {

std::string ending_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "it exceeded the memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "it was terminated by the engine's API";
  }
  return "the engine gives reason " + std::to_string(static_cast<int>(reason));
}

// The first end loads the window's own page again, which starts a new
// process and the page from its first state; calls of the old page still
// running answer into nothing (the engine drops a reply to a process that
// has gone). A second end is a fault: a page that keeps ending would leave
// the user in a window that cannot be closed.
void on_web_process_terminated(WebKitWebView* webview, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto window = static_cast<WindowTarget*>(data)->window.lock();
  if (!window || window->webview != webview) return;  // the window is going
  auto app = window->app.lock();
  guarded(app.get(), [&] {
    if (++window->page_process_ends > 1) raise_fault("the page's process ended again: " + ending_text(reason));
    webkit_web_view_load_uri(webview, window->page_url.c_str());
  });
}

}  // namespace

void watch_page_process(const std::shared_ptr<WindowCore>& window) {
  connect_for_window(window->webview, "web-process-terminated", G_CALLBACK(on_web_process_terminated), window);
}

}  // namespace quibrel::shell::detail
