#pragma once
// The window's default icon: the program's own icon as RGBA pixels at the
// system's large-icon size. On Windows it is read back from the executable's
// icon resource; the Linux build, which has no such resources, decodes the same
// icon file embedded in the program.

#include <cstdint>
#include <optional>
#include <span>

#include "common/outcome.h"
#include "context/rgba_image.h"

namespace quibrel::icon {

// Side used when the system reports no positive large-icon size.
inline constexpr std::uint32_t kFallbackIconSide = 32;

// The program's default window icon, or nothing when it cannot be read (the
// program then runs without one and says nothing).
std::optional<RgbaImage> default_window_icon();

#if defined(_WIN32)
// Icon resource 32512 of `module` (an HMODULE) at the given large-icon metrics,
// scaled by the system; a metric of 0 or less counts as 32.
Outcome<RgbaImage> load_icon_resource(void* module, int metric_width, int metric_height);
#else
// The best entry of an icon file for a square of `side` pixels (the same side,
// else the next larger, else the largest), decoded and scaled to that side.
Outcome<RgbaImage> decode_icon_file(std::span<const std::uint8_t> file, std::uint32_t side);

// The program's icon file as the build embedded it.
std::span<const std::uint8_t> embedded_icon_file();
#endif

}  // namespace quibrel::icon
