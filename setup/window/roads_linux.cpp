// The Linux build's two pieces of the process entry: the webview engine's
// probe and the window road.
#include "runner/setup_main.h"
#include "shell/probe.h"
#include "window/window_road.h"

namespace quibrel {

// Any failure (no engine, no display) takes the installer-only road.
bool probe_webview_runtime() { return shell::probe_webview_engine().ok(); }

void run_window_road() { window::run_window_road(); }

}  // namespace quibrel
