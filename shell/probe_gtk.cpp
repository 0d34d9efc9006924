/*
 * Builds the linked engine's major, minor and micro version, then tries gtk_init_check, which
 * returns false instead of aborting when no display opens, so that failure becomes a message.
 */
#include "shell/probe.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace quibrel::shell {

Outcome<std::string> probe_webview_engine() {
  const std::string version = std::to_string(webkit_get_major_version()) + "." +
                              std::to_string(webkit_get_minor_version()) + "." +
                              std::to_string(webkit_get_micro_version());
  if (!gtk_init_check(nullptr, nullptr)) {
    return OutcomeMessage{"the webview engine " + version + " cannot open the display"};
  }
  return version;
}

}  // namespace quibrel::shell
