#include "common/fault.h"
#include "runner/setup_main.h"

namespace quibrel {

// Until the Linux window road is wired, the Linux build takes the
// installer-only road like the Windows build.
bool probe_webview_runtime() { return false; }

void run_window_road() { raise_fault("this build has no window road"); }

}  // namespace quibrel
