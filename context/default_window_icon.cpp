#include "context/application_context.h"

#include <utility>

#include "context/window_icon.h"

namespace quibrel {

// The program's own icon at the large-icon size; absent, silently, when it
// cannot be read.
std::optional<RgbaImage> load_default_window_icon() {
  auto icon = icon::default_window_icon();
  if (!icon) return std::nullopt;
  return RgbaImage{std::move(icon->pixels), icon->width, icon->height};
}

}  // namespace quibrel
