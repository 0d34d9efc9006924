/*
 * Keeps page files as Brotli streams and decodes one in full on each lookup. decode_brotli feeds a
 * stream through fixed 4 KiB buffers and accepts only a complete stream with no bytes left over,
 * giving absent on any failure. hashes_for returns the global script hashes followed by those of
 * the first matching page. compiled_asset_table points the table at the generated data.
 */
#include "context/embedded_assets.h"

#include <algorithm>
#include <array>
#include <memory>

#include <brotli/decode.h>

#include "context/compiled_data.h"

namespace quibrel {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const noexcept { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream) {
  constexpr std::size_t kChunk = 4096;
  // The deleter frees the decoder on every return path.
  const std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(stream.size());
  std::array<std::uint8_t, kChunk> input{};
  std::array<std::uint8_t, kChunk> output{};
  std::size_t consumed = 0;  // bytes of `stream` copied into `input` so far
  std::size_t available_in = 0;
  const std::uint8_t* next_in = input.data();

  while (true) {
    // The next chunk, of up to 4096 bytes, is copied in only once the decoder has used up the
    // previous one.
    if (available_in == 0 && consumed < stream.size()) {
      const std::size_t n = std::min(kChunk, stream.size() - consumed);
      std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(consumed), n, input.begin());
      consumed += n;
      available_in = n;
      next_in = input.data();
    }
    std::size_t available_out = output.size();
    std::uint8_t* next_out = output.data();
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Output is appended before the result is checked; an error result still discards everything.
    out.insert(out.end(), output.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Trailing bytes after a complete stream make it corrupt, too.
        if (available_in != 0 || consumed != stream.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // All input has been given but the decoder wants more, so the stream is cut short.
        if (consumed == stream.size()) return std::nullopt;  // ended early
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetTable::get(std::string_view key) const {
  for (const auto& file : files_) {
    // The first file with this key is decoded afresh on every call; an undecodable stream also
    // gives absent.
    if (file.key == key) return decode_brotli(file.stream);
  }
  return std::nullopt;
}

std::vector<CspScriptHash> EmbeddedAssetTable::hashes_for(std::string_view page_key) const {
  std::vector<CspScriptHash> hashes(global_hashes_.begin(), global_hashes_.end());
  for (const auto& page : page_hashes_) {
    if (page.key == page_key) {
      hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
      // Only the first page entry with this key adds hashes.
      break;
    }
  }
  return hashes;
}

EmbeddedAssetTable compiled_asset_table() noexcept {
  return EmbeddedAssetTable(compiled::assets(), compiled::global_hashes(), compiled::page_hashes());
}

}  // namespace quibrel
