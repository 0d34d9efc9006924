/*
 * Checks the table of embedded page files: its entries in stored order, decoding each compressed
 * stream back to the page folder's bytes, exact key lookup, the CSP script hashes, and that a
 * damaged stream yields nothing. Expected bytes come from the page folder on disk. Expected hashes
 * are recomputed with OpenSSL's SHA-256 and base64. The hashes_for and broken-stream tests also
 * build small tables by hand through the three-argument constructor: entries, global hashes, page
 * hashes.
 */
#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "context/embedded_assets.h"

namespace {

using quibrel::CspScriptHash;
using quibrel::EmbeddedAsset;
using quibrel::EmbeddedAssetTable;

// Reads a page folder file whole as raw bytes. A missing file gives an empty vector, which then
// fails the comparison with the decoded content.
std::vector<std::uint8_t> page_file(const std::string& name) {
  std::ifstream in(std::string(QUIBREL_PAGE_FOLDER) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string s = bytes.str();
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

std::string sha256_source(const std::vector<std::uint8_t>& bytes) {
  std::array<unsigned char, 32> digest{};
  unsigned int size = 0;
  // A SHA-256 digest is 32 bytes; base64 turns it into 44 characters plus a terminating zero,
  // hence the 45-byte buffer.
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
  std::array<unsigned char, 45> base64{};
  EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(size));
  // The source keeps its single quotes around sha256- and the base64 text: 8 + 44 + 1 = 53
  // characters, the length checked below.
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data())) + "'";
}

TEST(EmbeddedAssetTable, IteratesTheFivePageFilesInStoredOrder) {
  const EmbeddedAssetTable table = quibrel::compiled_asset_table();
  std::vector<std::string> keys;
  for (const EmbeddedAsset& e : table.entries()) {
    keys.emplace_back(e.key);
    EXPECT_FALSE(e.stream.empty()) << e.key;
  }
  // The order is the stored one, not a sorted one: /tokens.css comes before /index.html.
  EXPECT_EQ(keys, (std::vector<std::string>{"/tokens.css", "/index.html", "/style.css", "/app.js", "/logo.png"}));
}

TEST(EmbeddedAssetTable, GetDecodesEachFileToTheBytesOfThePageFolder) {
  const EmbeddedAssetTable table = quibrel::compiled_asset_table();
  for (const EmbeddedAsset& e : table.entries()) {
    const auto content = table.get(e.key);
    ASSERT_TRUE(content.has_value()) << e.key;
    // Keys start with a slash, which is dropped here to form the path inside the page folder.
    EXPECT_EQ(*content, page_file(std::string(e.key.substr(1)))) << e.key;
    // Every call decodes afresh into a buffer of the caller's.
    EXPECT_NE(table.get(e.key)->data(), content->data());
  }
}

TEST(EmbeddedAssetTable, LookupsAreExact) {
  const EmbeddedAssetTable table = quibrel::compiled_asset_table();
  // Keys are not normalised. A missing leading slash, different case, a trailing space, a doubled
  // slash, the bare root and the empty key all miss.
  for (const char* key : {"index.html", "/INDEX.HTML", "/index.html ", "//index.html", "/", "", "/missing.js"}) {
    EXPECT_FALSE(table.get(key).has_value()) << '"' << key << '"';
  }
}

TEST(EmbeddedAssetTable, PageScriptHashIsTheOneGlobalHash) {
  const EmbeddedAssetTable table = quibrel::compiled_asset_table();
  const auto script = table.get("/app.js");
  ASSERT_TRUE(script.has_value());
  // The expected hash is computed over the decoded script bytes, not over the compressed stream.
  const std::string expected = sha256_source(*script);
  ASSERT_EQ(table.global_hashes().size(), 1u);
  EXPECT_EQ(table.global_hashes()[0], (CspScriptHash{CspScriptHash::Kind::script, expected}));
  EXPECT_EQ(table.global_hashes()[0].source.size(), 53u);
}

TEST(EmbeddedAssetTable, HashesForAPageAreTheGlobalOnesThenThePagesOwn) {
  const EmbeddedAssetTable table = quibrel::compiled_asset_table();
  const std::vector<CspScriptHash> global(table.global_hashes().begin(), table.global_hashes().end());
  ASSERT_EQ(table.page_hashes().size(), 1u);
  EXPECT_EQ(table.page_hashes()[0].key, "/index.html");
  EXPECT_TRUE(table.page_hashes()[0].hashes.empty());
  // /index.html has a page entry with no hashes of its own and /style.css has no entry at all;
  // both get exactly the global list.
  EXPECT_EQ(table.hashes_for("/index.html"), global);
  EXPECT_EQ(table.hashes_for("/style.css"), global);

  // A page with inline content of its own gets its hashes after the global ones.
  const CspScriptHash globals[] = {{CspScriptHash::Kind::script, "'sha256-g'"}};
  const CspScriptHash own[] = {{CspScriptHash::Kind::style, "'sha256-s'"}, {CspScriptHash::Kind::script, "'sha256-i'"}};
  const quibrel::PageCspHashes pages[] = {{"/a.html", own}};
  // The entries are left empty because hash lookup does not touch the files.
  const EmbeddedAssetTable made({}, globals, pages);
  EXPECT_EQ(made.hashes_for("/a.html"), (std::vector<CspScriptHash>{globals[0], own[0], own[1]}));
  // A key with no page entry gets the global hashes alone.
  EXPECT_EQ(made.hashes_for("/b.html"), (std::vector<CspScriptHash>{globals[0]}));
}

TEST(EmbeddedAssetTable, ABrokenStreamGivesNothingRatherThanPartialContent) {
  const EmbeddedAssetTable table = quibrel::compiled_asset_table();
  // The logo's stream decodes through several 4,096-byte chunks: an early end
  // must not leave the chunks decoded so far behind.
  const auto stream_of = [&](std::string_view key) {
    for (const auto& e : table.entries()) {
      if (e.key == key) return std::vector<std::uint8_t>(e.stream.begin(), e.stream.end());
    }
    return std::vector<std::uint8_t>{};
  };
  const std::vector<std::uint8_t> logo = stream_of("/logo.png");
  const std::vector<std::uint8_t> style = stream_of("/style.css");
  ASSERT_GT(logo.size(), 8192u);
  ASSERT_TRUE(quibrel::decode_brotli(logo).has_value());

  std::vector<std::uint8_t> corrupted = style;
  // XORs 32 bytes from the middle of the style stream with 0xA5, leaving its length unchanged.
  for (std::size_t i = corrupted.size() / 2; i < corrupted.size() / 2 + 32; ++i) corrupted[i] ^= 0xA5;
  const std::vector<std::uint8_t> truncated(logo.begin(), logo.end() - 100);
  std::vector<std::uint8_t> trailing = logo;
  // A complete stream followed by one extra zero byte must also fail, so decoding requires the
  // stream to end exactly at its last byte.
  trailing.push_back(0);
  const std::vector<std::uint8_t> garbage(300, 0xFF);
  const std::vector<std::uint8_t> empty;

  struct Case {
    const char* what;
    const std::vector<std::uint8_t>& stream;
  };
  for (const Case& c : {Case{"corrupted", corrupted}, Case{"truncated", truncated}, Case{"trailing byte", trailing},
                        Case{"garbage", garbage}, Case{"empty", empty}}) {
    // Each stream is checked twice: decode_brotli directly, then get on a one-entry table. The
    // table must report failure, not return partial output.
    EXPECT_FALSE(quibrel::decode_brotli(c.stream).has_value()) << c.what;
    const EmbeddedAsset files[] = {{"/logo.png", c.stream}};
    EXPECT_FALSE(EmbeddedAssetTable(files, {}, {}).get("/logo.png").has_value()) << c.what;
  }
}

}  // namespace
