// icon-tool INPUT OUTPUT [SIDE...]
// Makes the program's icon file from one picture: one PNG entry per side
// (16, 24, 32, 48, 64 and 256 when no side is given), smallest first.

#include <charconv>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "ico_file.h"
#include "pixbuf_image.h"

namespace {

// Takes only a whole decimal number from 1 to 256 with nothing after it: "32px" fails the end
// check, "0" the range check, and a number too big for 32 bits the error check.
std::uint32_t parse_side(const std::string& text) {
  std::uint32_t side = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), side);
  if (error != std::errc{} || end != text.data() + text.size() || side == 0 || side > 256)
    throw std::invalid_argument("not an icon side (1 to 256): " + text);
  return side;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: icon-tool INPUT OUTPUT [SIDE...]\n");
    // Exit code 2 marks wrong usage; 1 marks any thrown error.
    return 2;
  }
  try {
    std::vector<std::uint32_t> sides;
    for (int i = 3; i < argc; ++i) sides.push_back(parse_side(argv[i]));
    // Given sides keep their order and any duplicates, each making its own entry; only an empty
    // list falls back to the six defaults.
    if (sides.empty()) sides = {16, 24, 32, 48, 64, 256};

    using namespace quibrel::icon_tool;
    const Image source = read_square_image(argv[1]);
    std::vector<IcoEntry> entries;
    for (std::uint32_t side : sides) entries.push_back(png_entry(scale_to(source, side)));
    const std::vector<std::uint8_t> file = write_ico(entries);

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    out.close();
    // Testing after close catches a failed open, write or final flush alike.
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    for (const auto& e : entries) std::printf("%ux%u: %zu bytes\n", e.width, e.height, e.data.size());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "icon-tool: %s\n", e.what());
    return 1;
  }
}
