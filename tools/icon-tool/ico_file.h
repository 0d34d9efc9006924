#pragma once
// The ICO container: a directory of entries around PNG streams or classic
// device-independent bitmaps. Pure byte work, shared by the icon tool and the
// test fixtures.

#include <cstdint>
#include <span>
#include <vector>

namespace quibrel::icon_tool {

// Straight (not premultiplied) RGBA, rows from top to bottom. Named apart from
// the context's RgbaImage, whose fields come in another order.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4
};

struct IcoEntry {
  std::uint32_t width = 0;   // 1..256
  std::uint32_t height = 0;  // 1..256
  std::uint16_t bit_count = 32;
  std::vector<std::uint8_t> data;  // a PNG stream or a bitmap without file header
};

// A bitmap entry: header, colour rows bottom-up (24 or 32 bits per pixel) and the
// 1-bit transparency mask, set where a pixel's alpha is 0. A 24-bit entry keeps
// only the mask of the alpha channel; a 32-bit one keeps the alpha as it is.
IcoEntry bitmap_entry(const Image& image, std::uint16_t bit_count);

// The whole file: directory, then the entries' data in order. Sides of 256 are
// written as 0, as the format wants; every entry says 1 plane.
std::vector<std::uint8_t> write_ico(std::span<const IcoEntry> entries);

}  // namespace quibrel::icon_tool
