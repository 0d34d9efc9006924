// The Linux build's two pieces of the process entry: the webview engine's
// probe and the window road with the compiled page files.
#include "context/application_context.h"
#include "context/embedded_assets.h"
#include "runner/setup_main.h"
#include "shell/probe.h"
#include "window/application.h"

namespace quibrel {

// Any failure (no engine, no display) takes the installer-only road.
bool probe_webview_runtime() { return shell::probe_webview_engine().ok(); }

void run_window_road() {
  const EmbeddedAssetTable table = compiled_asset_table();
  window::run_application([table] { return build_app_context(table); });
}

}  // namespace quibrel
