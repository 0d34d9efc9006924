// The Linux build's default window icon: the embedded icon file decoded with
// gdk-pixbuf at the large-icon size.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ico_file.h"
#include "context/application_context.h"
#include "context/window_icon.h"
#include "pixbuf_image.h"

namespace {

using quibrel::icon::decode_icon_file;
namespace tool = quibrel::icon_tool;

// Builds a side x side opaque image of one colour, four RGBA bytes per pixel; side 16 gives 1,024
// bytes.
tool::Image solid(std::uint32_t side, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  tool::Image image{side, side, {}};
  for (std::uint32_t i = 0; i < side * side; ++i) image.pixels.insert(image.pixels.end(), {r, g, b, 255});
  return image;
}

// Red at 16, blue at 48: which entry was decoded shows in the colour.
std::vector<std::uint8_t> two_entry_icon() {
  // Both entries are PNG and are written in this order, so the 48 entry's data comes after the 16
  // entry's.
  const tool::IcoEntry entries[] = {tool::png_entry(solid(16, 255, 0, 0)), tool::png_entry(solid(48, 0, 0, 255))};
  return tool::write_ico(entries);
}

TEST(IconDecode, EmbeddedIconAtTheLargeIconSize) {
  const auto icon = quibrel::icon::default_window_icon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  // 32 x 32 pixels at four bytes each give 4,096 bytes.
  EXPECT_EQ(icon->pixels.size(), 4096u);

  std::ifstream in(QUIBREL_ICON_FILE, std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto embedded = quibrel::icon::embedded_icon_file();
  EXPECT_EQ(std::vector<std::uint8_t>(embedded.begin(), embedded.end()), file) << "the icon file, unchanged";
}

TEST(IconDecode, ChoosesTheSameSideElseTheNextLargerElseTheLargest) {
  const auto file = two_entry_icon();
  struct Case {
    std::uint32_t side;
    std::uint8_t red, blue;
  };
  // Side 8 has no exact entry and takes the next larger, 16 (red). 32 takes 48 (blue). 64 is
  // larger than every entry and takes the largest, 48. The result is always scaled to the
  // requested side.
  for (const Case c : {Case{16, 255, 0}, Case{8, 255, 0}, Case{32, 0, 255}, Case{48, 0, 255}, Case{64, 0, 255}}) {
    SCOPED_TRACE(std::to_string(c.side));
    auto icon = decode_icon_file(file, c.side);
    ASSERT_TRUE(icon.ok()) << icon.message().text;
    ASSERT_EQ(icon.value().width, c.side);
    ASSERT_EQ(icon.value().height, c.side);
    ASSERT_EQ(icon.value().pixels.size(), std::size_t{c.side} * c.side * 4);
    // Byte offset of the centre pixel: for side 16, (8 x 16 + 8) x 4 = 544.
    const std::size_t middle = (std::size_t{c.side / 2} * c.side + c.side / 2) * 4;
    EXPECT_EQ(icon.value().pixels[middle], c.red);
    EXPECT_EQ(icon.value().pixels[middle + 1], 0);
    EXPECT_EQ(icon.value().pixels[middle + 2], c.blue);
    EXPECT_EQ(icon.value().pixels[middle + 3], 255);
  }
}

TEST(IconDecode, PureRedOpaquePixelReadsBackAsRgba) {
  const tool::IcoEntry entries[] = {tool::png_entry(solid(32, 255, 0, 0))};
  auto icon = decode_icon_file(tool::write_ico(entries), 32);
  ASSERT_TRUE(icon.ok()) << icon.message().text;
  for (std::size_t i = 0; i < icon.value().pixels.size(); i += 4) {
    ASSERT_EQ(icon.value().pixels[i], 255);
    ASSERT_EQ(icon.value().pixels[i + 1], 0);
    ASSERT_EQ(icon.value().pixels[i + 2], 0);
    ASSERT_EQ(icon.value().pixels[i + 3], 255);
  }
}

TEST(IconDecode, BrokenFilesGiveNoIcon) {
  const auto good = two_entry_icon();
  // Returns a changed copy of the good file, so every case starts from the same bytes.
  auto with = [&](auto change) {
    auto bytes = good;
    change(bytes);
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    std::uint32_t side;
  };
  const tool::IcoEntry bitmap[] = {tool::bitmap_entry(solid(32, 255, 0, 0), 32)};
  // The header is six bytes (reserved, type, count) and each directory entry is 16. Byte 2 is the
  // type, byte 4 the count, and 6 + 16 + 13 the second byte of the second entry's data offset. The
  // damaged-PNG case asks for side 48 so the damage falls in the data it decodes.
  const Case cases[] = {
      {"empty", {}, 32},
      {"a cursor file", with([](auto& b) { b[2] = 2; }), 32},
      {"directory cut short", with([](auto& b) { b.resize(6 + 16); }), 32},
      {"no entries", with([](auto& b) { b[4] = 0; }), 32},
      {"entry beyond the end", with([](auto& b) { b[6 + 16 + 13] = 0xFF; }), 32},
      {"image data cut short", with([](auto& b) { b.resize(b.size() - 20); }), 32},
      {"PNG stream damaged", with([](auto& b) { b[b.size() - 40] ^= 0xFF; }), 48},
      {"bitmap entry", tool::write_ico(bitmap), 32},
      {"side 0", good, 0},
  };
  // Every case must fail, including a well-formed file whose only entry is a bitmap, and a request
  // for side 0.
  for (const auto& c : cases) {
    auto icon = decode_icon_file(c.file, c.side);
    EXPECT_FALSE(icon.ok()) << c.what;
  }
}

}  // namespace

namespace {

TEST(IconDecode, IsTheContextsDefaultWindowIcon) {
  // Building the context without a loader must give the same image as decoding the embedded file
  // directly.
  const auto from_context = quibrel::build_app_context(quibrel::compiled_asset_table()).default_window_icon;
  const auto decoded = quibrel::icon::default_window_icon();
  ASSERT_TRUE(from_context.has_value());
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(from_context->width, 32u);
  EXPECT_EQ(from_context->height, 32u);
  EXPECT_EQ(*from_context, *decoded);
}

}  // namespace
