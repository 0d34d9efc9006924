#pragma once
// The page files, compiled in as Brotli streams, and the content-security
// hashes the shell adds to the page's policy. The table only refers to
// constant data: copying it copies a few views, never the streams.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quibrel {

// One hash of the page files for a content security policy: a script's or,
// by its kind, a style's (the compiled context names both kinds so). Its
// source expression has its quotes, e.g. 'sha256-<Base64 of the digest>'.
struct CspScriptHash {
  enum class Kind { script, style };
  Kind kind = Kind::script;
  std::string_view source;
  friend bool operator==(const CspScriptHash&, const CspScriptHash&) = default;
};

// A page file: its path from the root of the local origin ("/index.html") and
// its Brotli stream, as stored.
struct EmbeddedAsset {
  std::string_view key;
  std::span<const std::uint8_t> stream;
};

// Hashes for the inline content of one page.
struct PageCspHashes {
  std::string_view key;
  std::span<const CspScriptHash> hashes;
};

// Decodes a whole Brotli stream through 4,096-byte working buffers. Nothing
// for a corrupt stream or one that ends early: never partial content.
std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream);

class EmbeddedAssetTable {
 public:
  EmbeddedAssetTable(std::span<const EmbeddedAsset> files,
                     std::span<const CspScriptHash> global_hashes,
                     std::span<const PageCspHashes> page_hashes) noexcept
      : files_(files), global_hashes_(global_hashes), page_hashes_(page_hashes) {}

  // Called by the shell once the application exists; the table needs nothing.
  void set_up() const noexcept {}

  // The file at exactly this key (byte for byte, no normalisation), decoded
  // afresh on every call; nothing for an unknown key or a stream that fails.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // Every entry with its stream still compressed, in stored order.
  std::span<const EmbeddedAsset> entries() const noexcept { return files_; }

  // The global hashes, then those listed for this page (none for other keys).
  std::vector<CspScriptHash> hashes_for(std::string_view page_key) const;

  std::span<const CspScriptHash> global_hashes() const noexcept { return global_hashes_; }
  std::span<const PageCspHashes> page_hashes() const noexcept { return page_hashes_; }

 private:
  std::span<const EmbeddedAsset> files_;
  std::span<const CspScriptHash> global_hashes_;
  std::span<const PageCspHashes> page_hashes_;
};

// The table of the page files compiled into this program.
EmbeddedAssetTable compiled_asset_table() noexcept;

}  // namespace quibrel
