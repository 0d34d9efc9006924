#include "common/fault.h"
#include "runner/setup_main.h"

namespace quibrel {

// This Windows build carries no webview engine (none can be had where it is
// built), so the probe never finds a usable runtime and the installer-only
// road always runs.
bool probe_webview_runtime() { return false; }

void run_window_road() { raise_fault("this build has no window road"); }

}  // namespace quibrel
