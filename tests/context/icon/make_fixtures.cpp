// icon-fixtures OUTPUT_FOLDER
// Writes the small icon files that the loader's tests build into test modules.
// Each shows one behaviour of the loader with pixels that are easy to check.

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ico_file.h"
#include "pixbuf_image.h"

namespace {

using quibrel::icon_tool::IcoEntry;
using quibrel::icon_tool::Image;

struct Rgba {
  std::uint8_t r, g, b, a;
};

Image paint(std::uint32_t side, const std::function<Rgba(std::uint32_t x, std::uint32_t y)>& colour) {
  Image image{side, side, {}};
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const Rgba c = colour(x, y);
      image.pixels.insert(image.pixels.end(), {c.r, c.g, c.b, c.a});
    }
  }
  return image;
}

Rgba red(std::uint32_t, std::uint32_t) { return {255, 0, 0, 255}; }
// Left half transparent, right half opaque blue.
Rgba half_blue(std::uint32_t x, std::uint32_t) { return x < 16 ? Rgba{0, 0, 0, 0} : Rgba{0, 0, 255, 255}; }
// Top half half-transparent green, bottom half transparent.
Rgba half_green(std::uint32_t, std::uint32_t y) { return y < 16 ? Rgba{0, 255, 0, 128} : Rgba{0, 0, 0, 0}; }

struct Fixture {
  const char* file;
  std::function<IcoEntry()> entry;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: icon-fixtures OUTPUT_FOLDER\n");
    return 2;
  }
  using quibrel::icon_tool::bitmap_entry;
  using quibrel::icon_tool::png_entry;
  const std::vector<Fixture> fixtures = {
      {"red-png.ico", [] { return png_entry(paint(32, red)); }},
      {"red-bitmap.ico", [] { return bitmap_entry(paint(32, red), 32); }},
      // 24 bits: no alpha channel, transparency only in the mask.
      {"mask-alpha.ico", [] { return bitmap_entry(paint(32, half_blue), 24); }},
      {"own-alpha.ico", [] { return bitmap_entry(paint(32, half_green), 32); }},
  };
  try {
    for (const auto& f : fixtures) {
      const IcoEntry entries[] = {f.entry()};
      const std::vector<std::uint8_t> bytes = quibrel::icon_tool::write_ico(entries);
      const std::string path = std::string(argv[1]) + "/" + f.file;
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      out.close();
      if (!out) throw std::runtime_error("cannot write " + path);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "icon-fixtures: %s\n", e.what());
    return 1;
  }
  return 0;
}
