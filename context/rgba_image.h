#pragma once
// An image as straight RGBA bytes: what the icon loaders give and the context
// keeps as the window's default icon. Its own header because the loaders are
// built for Windows too, where the rest of the context is not.

#include <cstdint>
#include <vector>

namespace quibrel {

// Rows top to bottom, each pixel red, green, blue, alpha.
struct RgbaImage {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

}  // namespace quibrel
