// The committed icon file and the container that the icon tool writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "ico_file.h"
#include "pixbuf_image.h"

namespace {

// Little-endian reads, matching the byte order of the ICO header, directory and bitmap header
// fields.
std::uint32_t read16(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | std::uint32_t{b[at + 1]} << 8; }
std::uint32_t read32(std::span<const std::uint8_t> b, std::size_t at) { return read16(b, at) | read16(b, at + 2) << 16; }
// Big-endian read, matching the byte order of the PNG length and IHDR fields.
std::uint32_t read32_big(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

TEST(IconFile, SixPngEntriesOf8BitRgba) {
  std::ifstream in(QUIBREL_ICON_FILE, std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Six-byte header plus six 16-byte directory entries.
  ASSERT_GE(file.size(), 6u + 6u * 16u);
  EXPECT_EQ(read16(file, 0), 0u);
  EXPECT_EQ(read16(file, 2), 1u);
  ASSERT_EQ(read16(file, 4), 6u);

  const std::uint32_t sides[] = {16, 24, 32, 48, 64, 256};
  // The first image starts right after the directory: 6 + 6 x 16 = 102.
  std::size_t expected_offset = 6 + 6 * 16;
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    const std::size_t at = 6 + i * 16;
    // Width and height are single bytes, so 256 is stored as 0.
    EXPECT_EQ(file[at], sides[i] & 0xFF);
    EXPECT_EQ(file[at + 1], sides[i] & 0xFF);
    EXPECT_EQ(file[at + 2], 0) << "no palette";
    EXPECT_EQ(read16(file, at + 4), 1u) << "planes";
    EXPECT_EQ(read16(file, at + 6), 32u) << "bits per pixel";
    const std::uint32_t size = read32(file, at + 8);
    const std::uint32_t offset = read32(file, at + 12);
    EXPECT_EQ(offset, expected_offset) << "entries follow each other";
    ASSERT_LE(std::size_t{offset} + size, file.size());
    // 33 bytes is the smallest PNG that holds an IHDR chunk: 8 signature, 4 length, 4 type, 13
    // data and 4 CRC.
    ASSERT_GE(size, 33u);
    const auto png = std::span(file).subspan(offset, size);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(std::memcmp(png.data() + 12, "IHDR", 4), 0);
    // IHDR data starts at byte 16: width, then height at 20, bit depth at 24 and colour type at
    // 25.
    EXPECT_EQ(read32_big(png, 16), sides[i]);
    EXPECT_EQ(read32_big(png, 20), sides[i]);
    EXPECT_EQ(png[24], 8) << "bit depth";
    EXPECT_EQ(png[25], 6) << "colour type RGBA";
    expected_offset = std::size_t{offset} + size;
  }
  // The last image ends at the end of the file, so nothing trails the entries.
  EXPECT_EQ(expected_offset, file.size());
}

TEST(IconFile, IsUpToDateWithThePageLogo) {
  namespace tool = quibrel::icon_tool;
  const tool::Image logo = tool::read_square_image(QUIBREL_LOGO_FILE);
  std::vector<tool::IcoEntry> entries;
  // Rebuilds the icon from the logo at the same six sides and requires identical bytes.
  for (std::uint32_t side : {16u, 24u, 32u, 48u, 64u, 256u}) entries.push_back(tool::png_entry(tool::scale_to(logo, side)));
  std::ifstream in(QUIBREL_ICON_FILE, std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_TRUE(tool::write_ico(entries) == file)
      << "the icon is older than setup/ui/logo.png: cmake --build --preset linux --target icon";
}

// A 3 x 2 bitmap entry: colour rows bottom-up and padded to 4 bytes, then the
// mask rows padded to 32 bits, set where the alpha is 0.
TEST(IconFile, BitmapEntryLayout) {
  using quibrel::icon_tool::Image;
  const Image image{3, 2, {
      1, 2, 3, 255,  4, 5, 6, 0,  7, 8, 9, 255,           // top row
      10, 11, 12, 0,  13, 14, 15, 255,  16, 17, 18, 255,  // bottom row
  }};
  const auto entry = quibrel::icon_tool::bitmap_entry(image, 24);
  const auto& d = entry.data;
  // A 3-pixel row takes 9 bytes at 24 bits and is padded to 12. A 3-bit mask row is padded to 4
  // bytes. Total: 40 + 2 x 12 + 2 x 4 = 72.
  ASSERT_EQ(d.size(), 40u + 2 * 12 + 2 * 4);
  EXPECT_EQ(read32(d, 0), 40u);
  EXPECT_EQ(read32(d, 4), 3u);
  EXPECT_EQ(read32(d, 8), 4u) << "height counts colour and mask";
  EXPECT_EQ(read16(d, 14), 24u);
  const std::vector<std::uint8_t> colour(d.begin() + 40, d.begin() + 64);
  // Bottom row first, each pixel stored blue, green, red: 10, 11, 12 becomes 12, 11, 10, and each
  // row ends with three pad bytes.
  EXPECT_EQ(colour, (std::vector<std::uint8_t>{12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0,  //
                                               3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}));
  const std::vector<std::uint8_t> mask(d.begin() + 64, d.end());
  // Bottom row alpha 0, 255, 255 sets the first bit (0x80); top row alpha 255, 0, 255 sets the
  // second (0x40).
  EXPECT_EQ(mask, (std::vector<std::uint8_t>{0x80, 0, 0, 0, 0x40, 0, 0, 0}));

  const quibrel::icon_tool::IcoEntry entries[] = {entry};
  const auto ico = quibrel::icon_tool::write_ico(entries);
  EXPECT_EQ(read16(ico, 4), 1u);
  EXPECT_EQ(read16(ico, 6 + 6), 24u);
  EXPECT_EQ(read32(ico, 6 + 8), d.size());
  // One directory entry: its bits-per-pixel field reads 24, its size field the entry's 72 bytes,
  // and the data sits at 6 + 16 = 22.
  EXPECT_EQ(read32(ico, 6 + 12), 22u);
}

}  // namespace
