/*
 * Bridges the tool's Image to gdk-pixbuf for loading, scaling and PNG encoding. Pixbufs and
 * GErrors are held in unique_ptrs so they are released on every path, throws included. to_pixbuf
 * and from_pixbuf copy pixels row by row because a pixbuf's rowstride may be wider than its
 * visible pixels. read_square_image yields the square source that scale_to resamples per side and
 * png_entry encodes.
 */
#include "pixbuf_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace quibrel::icon_tool {
namespace {

struct ObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

// Taking ownership here frees raw even while the exception propagates; a null error leaves just
// the message.
[[noreturn]] void fail(const std::string& what, GError* raw) {
  std::unique_ptr<GError, ErrorFree> error(raw);
  throw std::runtime_error(what + (error ? ": " + std::string(error->message) : std::string()));
}

Pixbuf to_pixbuf(const Image& image) {
  // Four 8-bit channels with alpha match Image's layout, so each row copies with one memcpy.
  Pixbuf pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                               static_cast<int>(image.height)));
  if (!pixbuf) throw std::runtime_error("out of memory for an image");
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
  guchar* rows = gdk_pixbuf_get_pixels(pixbuf.get());
  for (std::uint32_t y = 0; y < image.height; ++y)
    std::memcpy(rows + y * stride, &image.pixels[std::size_t{y} * image.width * 4], std::size_t{image.width} * 4);
  return pixbuf;
}

Image from_pixbuf(GdkPixbuf* pixbuf) {
  const auto w = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  const auto h = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const auto channels = static_cast<std::size_t>(gdk_pixbuf_get_n_channels(pixbuf));
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
  // Layouts the copy loop cannot read, such as 16-bit samples, are rejected; a picture without
  // alpha gets alpha 255 below.
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < (alpha ? 4u : 3u))
    throw std::runtime_error("unsupported pixel layout");
  const guchar* rows = gdk_pixbuf_read_pixels(pixbuf);
  Image image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const guchar* p = rows + y * stride + x * channels;
      std::uint8_t* q = &image.pixels[(std::size_t{y} * w + x) * 4];
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
      q[3] = alpha ? p[3] : 255;
    }
  }
  return image;
}

}  // namespace

Image read_square_image(const std::string& path) {
  GError* error = nullptr;
  Pixbuf loaded(gdk_pixbuf_new_from_file(path.c_str(), &error));
  if (!loaded) fail("cannot read " + path, error);
  Image source = from_pixbuf(loaded.get());
  const std::uint32_t side = std::max(source.width, source.height);
  if (source.width == side && source.height == side) return source;

  Image square{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 0)};
  // Centring rounds down: a 100x61 picture gets top = 19, leaving 19 transparent rows above and 20
  // below.
  const std::uint32_t left = (side - source.width) / 2;
  const std::uint32_t top = (side - source.height) / 2;
  for (std::uint32_t y = 0; y < source.height; ++y)
    std::memcpy(&square.pixels[((std::size_t{top} + y) * side + left) * 4],
                &source.pixels[std::size_t{y} * source.width * 4], std::size_t{source.width} * 4);
  return square;
}

Image scale_to(const Image& image, std::uint32_t side) {
  // Equal sides return a copy without going through gdk-pixbuf.
  if (image.width == side && image.height == side) return image;
  Pixbuf source = to_pixbuf(image);
  const int s = static_cast<int>(side);
  Pixbuf scaled(gdk_pixbuf_scale_simple(source.get(), s, s, GDK_INTERP_HYPER));
  if (!scaled) throw std::runtime_error("out of memory while scaling");
  return from_pixbuf(scaled.get());
}

IcoEntry png_entry(const Image& image) {
  Pixbuf pixbuf = to_pixbuf(image);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  // The option arrays are mutable because the call takes char**; both lists end with nullptr.
  char key[] = "compression";
  char value[] = "9";
  char* keys[] = {key, nullptr};
  char* values[] = {value, nullptr};
  if (!gdk_pixbuf_save_to_bufferv(pixbuf.get(), &buffer, &size, "png", keys, values, &error))
    fail("cannot encode PNG", error);
  // The encoded buffer belongs to the caller and is released with g_free after the bytes are
  // copied out.
  std::unique_ptr<gchar, decltype(&g_free)> owned(buffer, &g_free);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
  return IcoEntry{image.width, image.height, 32, std::vector<std::uint8_t>(bytes, bytes + size)};
}

}  // namespace quibrel::icon_tool
