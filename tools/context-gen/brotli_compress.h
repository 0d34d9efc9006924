#pragma once
// A page file compressed as the compiled context stores it. Header-only, so
// that the tests that make page files of their own store them the same way.

#include <brotli/encode.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace context_gen {

// Whether a page file, by its key's extension, is compressed in text mode.
inline bool is_text_page_file(std::string_view key) {
  for (const char* extension : {".html", ".css", ".js", ".json", ".svg", ".txt"}) {
    if (key.ends_with(extension)) return true;
  }
  return false;
}

// At the highest quality, in Brotli's text mode when `text`. Absent when the
// encoder fails.
inline std::optional<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> content, bool text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(content.size());
  if (size == 0) size = content.size() + 1024;
  std::vector<std::uint8_t> out(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
                             text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, content.size(), content.data(),
                             &size, out.data())) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

}  // namespace context_gen
