#include "runner/setup_main.h"

#include "runner/installer.h"

namespace quibrel {

void setup_main(const WebviewProbe& probe, const WindowRoad& window_road,
                const ClassicInstaller& classic_installer) {
  if (!probe()) {
    // The installer-only road: whatever it gives is dropped, and the process
    // ends with exit code 0 all the same.
    static_cast<void>(classic_installer());
    return;
  }
  window_road();
}

void setup_main(const WebviewProbe& probe, const WindowRoad& window_road) {
  setup_main(probe, window_road, [] { return run_classic_installer(); });
}

}  // namespace quibrel
