#pragma once
// Page files of the shell's test contexts, stored as the context stores them.

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "common/fault.h"
#include "tools/context-gen/brotli_compress.h"

namespace quibrel::test {

inline std::vector<std::uint8_t> page_stream(std::string_view text) {
  auto stream = context_gen::brotli_compress(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), true);
  if (!stream) raise_fault("brotli failed");
  return std::move(*stream);
}

}  // namespace quibrel::test
