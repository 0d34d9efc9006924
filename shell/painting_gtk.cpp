/*
 * Looks for a DRM render node in /dev/dri; a folder that cannot be opened, or no renderD entry,
 * means painting on the CPU.
 */
#include "shell/painting.h"

#include <glib.h>

namespace quibrel::shell {

bool paint_on_cpu() {
  GDir* folder = g_dir_open("/dev/dri", 0, nullptr);
  if (folder == nullptr) return true;
  bool found = false;
  while (const char* name = g_dir_read_name(folder)) {
    if (g_str_has_prefix(name, "renderD")) {
      found = true;
      break;
    }
  }
  g_dir_close(folder);
  return !found;
}

}  // namespace quibrel::shell
