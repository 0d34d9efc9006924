#pragma once
// The program's entry: the probe for a usable webview engine decides between
// the installer-only road (the installer's own wizard) and the window road.

#include <functional>

#include "common/outcome.h"

namespace quibrel {

// Whether a usable webview engine is there; any failure answers false.
using WebviewProbe = std::function<bool()>;
// The window road: never comes back in the real program (the event loop ends
// the process).
using WindowRoad = std::function<void()>;
// The installer-only road's work; its outcome is discarded.
using ClassicInstaller = std::function<Status()>;

void setup_main(const WebviewProbe& probe, const WindowRoad& window_road,
                const ClassicInstaller& classic_installer);
void setup_main(const WebviewProbe& probe, const WindowRoad& window_road);

// This build's own probe and window road (setup/roads_win32.cpp,
// setup/roads_linux.cpp).
bool probe_webview_runtime();
void run_window_road();

}  // namespace quibrel
