/*
 * Decodes the program's icon file, which the assembler embeds in read-only data, into square RGBA
 * pixels of a requested side. choose_entry reads the icon directory and picks a square entry.
 * decode_icon_file accepts only PNG entries, decodes them with a gdk-pixbuf loader and scales them
 * when the size differs. It then copies each pixel into four bytes. default_window_icon does this
 * at kFallbackIconSide and gives none on any failure.
 */
#include "icon/window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <memory>
#include <string>

// The icon file, placed in the program's read-only data by the assembler.
asm(".pushsection .rodata\n"
    ".balign 16\n"
    ".hidden quibrel_icon_file_begin\n"
    ".hidden quibrel_icon_file_end\n"
    "quibrel_icon_file_begin:\n"
    ".incbin \"" QUIBREL_ICON_FILE "\"\n"
    "quibrel_icon_file_end:\n"
    ".popsection\n");
// The labels mark the file's bounds, and their difference is its length in bytes.
extern "C" const std::uint8_t quibrel_icon_file_begin[];
extern "C" const std::uint8_t quibrel_icon_file_end[];

namespace quibrel::icon {
namespace {

struct ObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

// Takes ownership of raw and frees it. With a null error the text is just what.
OutcomeMessage gdk_failure(const char* what, GError* raw) {
  std::unique_ptr<GError, ErrorFree> error(raw);
  return OutcomeMessage{std::string(what) + (error ? ": " + std::string(error->message) : std::string())};
}

// Little-endian reads. Callers check the bounds before each read.
std::uint32_t read16(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8;
}

std::uint32_t read32(std::span<const std::uint8_t> b, std::size_t at) {
  return read16(b, at) | read16(b, at + 2) << 16;
}

struct Entry {
  std::uint32_t side = 0;
  std::span<const std::uint8_t> data;
};

// The same side, else the smallest larger one, else the largest.
Outcome<Entry> choose_entry(std::span<const std::uint8_t> file, std::uint32_t side) {
  // The 6-byte header holds a zero field, type 1, then the entry count.
  if (file.size() < 6 || read16(file, 0) != 0 || read16(file, 2) != 1) return OutcomeMessage{"not an icon file"};
  const std::uint32_t count = read16(file, 4);
  // Each entry takes 16 bytes after the header, and all of them must lie inside the file.
  if (count == 0 || file.size() < 6 + std::size_t{count} * 16) return OutcomeMessage{"icon directory truncated"};

  std::optional<Entry> best;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + std::size_t{i} * 16;
    // A zero size byte stands for 256.
    const std::uint32_t width = file[at] == 0 ? 256 : file[at];
    const std::uint32_t height = file[at + 1] == 0 ? 256 : file[at + 1];
    const std::uint32_t size = read32(file, at + 8);
    const std::uint32_t offset = read32(file, at + 12);
    // Checking the offset first, then the size against what remains, keeps offset plus size from
    // overflowing. Non-square entries are still checked here.
    if (offset > file.size() || size > file.size() - offset) return OutcomeMessage{"icon entry outside the file"};
    if (width != height) continue;
    const Entry entry{width, file.subspan(offset, size)};
    // For side 48, a best of 32 is replaced by any wider entry. Once the best is 64, a 48 replaces
    // it but a 128 does not, and an entry below 48 never does.
    const bool better = !best || (best->side < side ? width > best->side : width >= side && width < best->side);
    if (better) best = entry;
  }
  if (!best) return OutcomeMessage{"icon file has no square image"};
  return *best;
}

}  // namespace

Outcome<IconImage> decode_icon_file(std::span<const std::uint8_t> file, std::uint32_t side) {
  // The limit keeps side*side*4 small.
  if (side == 0 || side > 1024) return OutcomeMessage{"icon side out of range"};
  auto chosen = choose_entry(file, side);
  if (!chosen) return std::move(chosen).message();
  const Entry entry = chosen.value();

  // Only PNG entries: the format's own bitmap entries never reach this build.
  static constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (entry.data.size() < sizeof kPngSignature || std::memcmp(entry.data.data(), kPngSignature, sizeof kPngSignature))
    return OutcomeMessage{"icon entry is not a PNG image"};

  GError* error = nullptr;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", &error));
  if (!loader) return gdk_failure("no PNG decoder", error);
  const bool written = gdk_pixbuf_loader_write(loader.get(), entry.data.data(), entry.data.size(), &error);
  // Closing is needed on every path; its error only matters after a good write.
  GError* close_error = nullptr;
  // After a failed write, the null error pointer drops the close error, so the write's error is
  // the one reported.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &close_error : nullptr);
  if (!written) return gdk_failure("icon image unreadable", error);
  if (!closed) return gdk_failure("icon image unreadable", close_error);

  // It stays valid while loader lives, which covers the copy below.
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (decoded == nullptr) return OutcomeMessage{"icon image unreadable"};
  // The copy below assumes 8-bit RGB samples.
  if (gdk_pixbuf_get_colorspace(decoded) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(decoded) != 8)
    return OutcomeMessage{"icon image has an unsupported pixel layout"};

  const int s = static_cast<int>(side);
  GObjectPtr<GdkPixbuf> scaled;
  GdkPixbuf* image = decoded;
  // Scaled only when either dimension differs from side.
  if (gdk_pixbuf_get_width(decoded) != s || gdk_pixbuf_get_height(decoded) != s) {
    scaled.reset(gdk_pixbuf_scale_simple(decoded, s, s, GDK_INTERP_HYPER));
    if (!scaled) return OutcomeMessage{"out of memory while scaling the icon"};
    image = scaled.get();
  }

  const bool alpha = gdk_pixbuf_get_has_alpha(image) != FALSE;
  const auto channels = static_cast<std::size_t>(gdk_pixbuf_get_n_channels(image));
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(image));
  // Makes sure the bytes read per pixel exist: three for RGB, four with alpha.
  if (channels < (alpha ? 4u : 3u)) return OutcomeMessage{"icon image has an unsupported pixel layout"};
  const guchar* rows = gdk_pixbuf_read_pixels(image);

  // Side 32 gives 32*32*4 = 4096 bytes, row by row.
  IconImage result{std::vector<std::uint8_t>(std::size_t{side} * side * 4), side, side};
  for (std::size_t y = 0; y < side; ++y) {
    for (std::size_t x = 0; x < side; ++x) {
      // Rows may be padded, so they are stepped by stride rather than by width times channels.
      const guchar* p = rows + y * stride + x * channels;
      std::uint8_t* q = &result.pixels[(y * side + x) * 4];
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
      // Without an alpha channel, every pixel is opaque.
      q[3] = alpha ? p[3] : 255;
    }
  }
  return result;
}

std::span<const std::uint8_t> embedded_icon_file() {
  return {quibrel_icon_file_begin, static_cast<std::size_t>(quibrel_icon_file_end - quibrel_icon_file_begin)};
}

std::optional<IconImage> default_window_icon() {
  // A decode failure of any kind leaves the window without this icon.
  auto icon = decode_icon_file(embedded_icon_file(), kFallbackIconSide);
  if (!icon) return std::nullopt;
  return std::move(icon).value();
}

}  // namespace quibrel::icon
