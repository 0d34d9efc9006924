/*
 * Serialises pictures into the ICO container. bitmap_entry turns an Image into a classic bitmap: a
 * 40-byte header, padded colour rows stored bottom-up, then a padded 1-bit mask. write_ico lays
 * out a 6-byte header, one 16-byte directory record per entry and then the entries' data, summing
 * each record's data offset as it goes. Every multi-byte field is written little-endian through
 * put16 and put32.
 */
#include "ico_file.h"

#include <stdexcept>

namespace quibrel::icon_tool {
namespace {

// Low byte first; only the low 16 bits of v reach the output.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

void check_side(std::uint32_t side) {
  if (side == 0 || side > 256) throw std::invalid_argument("icon sides must be 1 to 256 pixels");
}

}  // namespace

IcoEntry bitmap_entry(const Image& image, std::uint16_t bit_count) {
  check_side(image.width);
  check_side(image.height);
  if (bit_count != 24 && bit_count != 32) throw std::invalid_argument("bitmap entries are 24 or 32 bits");
  if (image.pixels.size() != std::size_t{image.width} * image.height * 4)
    throw std::invalid_argument("pixel buffer does not match the image size");

  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  const std::uint32_t bytes_per_pixel = bit_count / 8u;
  // Colour rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits give 9 bytes, rounded up
  // to 12.
  const std::uint32_t colour_stride = (w * bytes_per_pixel + 3u) & ~3u;
  // Mask rows hold one bit per pixel, rounded up to whole 32-bit words: a width of 40 takes 2
  // words, 8 bytes.
  const std::uint32_t mask_stride = ((w + 31u) / 32u) * 4u;

  IcoEntry entry{w, h, bit_count, {}};
  auto& out = entry.data;
  put32(out, 40);
  put32(out, w);
  put32(out, h * 2);  // colour rows and mask rows together
  put16(out, 1);
  put16(out, bit_count);
  put32(out, 0);  // no compression
  // The image size counts colour and mask bytes but no header: a 16x16 32-bit entry gives (64 + 4)
  // * 16 = 1088.
  put32(out, (colour_stride + mask_stride) * h);
  // Both resolutions and both colour counts are left at 0.
  for (int i = 0; i < 4; ++i) put32(out, 0);

  // `row-- > 0` visits h-1 down to 0 without unsigned underflow, emitting the bottom row first.
  for (std::uint32_t row = h; row-- > 0;) {
    const std::size_t start = out.size();
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = &image.pixels[(std::size_t{row} * w + x) * 4];
      // RGBA is reordered to the blue, green, red (then alpha) order the bitmap stores.
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
      if (bit_count == 32) out.push_back(p[3]);
    }
    // Zero bytes fill the row up to colour_stride.
    out.resize(start + colour_stride, 0);
  }
  for (std::uint32_t row = h; row-- > 0;) {
    const std::size_t start = out.size();
    out.resize(start + mask_stride, 0);
    for (std::uint32_t x = 0; x < w; ++x) {
      // A set bit marks a fully transparent pixel, leftmost pixel in the most significant bit: x =
      // 9 sets 0x40 in the row's second byte.
      if (image.pixels[(std::size_t{row} * w + x) * 4 + 3] == 0)
        out[start + x / 8] = static_cast<std::uint8_t>(out[start + x / 8] | (0x80u >> (x % 8)));
    }
  }
  return entry;
}

std::vector<std::uint8_t> write_ico(std::span<const IcoEntry> entries) {
  if (entries.empty() || entries.size() > 0xFFFF) throw std::invalid_argument("an icon has 1 to 65535 entries");
  const auto count = static_cast<std::uint32_t>(entries.size());
  std::vector<std::uint8_t> out;
  put16(out, 0);
  put16(out, 1);  // icon, not cursor
  put16(out, count);
  // Data starts after the header and all records: 3 entries put the first at 6 + 48 = 54.
  std::uint32_t offset = 6 + 16 * count;
  for (const auto& e : entries) {
    check_side(e.width);
    check_side(e.height);
    out.push_back(static_cast<std::uint8_t>(e.width & 0xFF));  // 256 wraps to 0
    out.push_back(static_cast<std::uint8_t>(e.height & 0xFF));
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(out, 1);
    put16(out, e.bit_count);
    put32(out, static_cast<std::uint32_t>(e.data.size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(e.data.size());
  }
  // Data is appended in the same order its offsets were summed, so each record points at its own
  // bytes.
  for (const auto& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  return out;
}

}  // namespace quibrel::icon_tool
