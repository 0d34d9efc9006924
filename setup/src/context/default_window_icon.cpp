#include "context/application_context.h"

namespace quibrel {

// The executable's icon is not read back yet: the window goes without a
// default icon, as it does whenever reading it fails.
std::optional<RgbaImage> load_default_window_icon() { return std::nullopt; }

}  // namespace quibrel
