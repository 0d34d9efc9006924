#pragma once
// Whether this machine can show the setup's window: the webview engine's
// version and a display that opens.

#include "common/outcome.h"

#include <string>

namespace quibrel::shell {

// The engine's version ("2.50.6"), or why no window can be shown.
Outcome<std::string> probe_webview_engine();

}  // namespace quibrel::shell
