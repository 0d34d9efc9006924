#pragma once
// Page files of the shell's test contexts, stored as the context stores them.

#include <brotli/encode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/fault.h"

namespace quibrel::test {

inline std::vector<std::uint8_t> brotli_compress(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE, text.size(),
                             reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data())) {
    raise_fault("brotli failed");
  }
  out.resize(size);
  return out;
}

}  // namespace quibrel::test
