#pragma once
// The page folder's files: read, Brotli-compressed, and hashed for the
// page's content security policy.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace context_gen {

struct PageFile {
  std::string key;  // "/" + the path inside the page folder, "/"-separated
  std::vector<std::uint8_t> content;
  std::vector<std::uint8_t> stream;  // Brotli
};

// Every regular file under `folder` (hidden ones skipped): first those that
// `order` names, in that order, then the rest in byte order of their keys.
// A name in `order` that is no such file, or that comes twice, is a fault;
// the message names `document` and the entry of its "build.pageOrder".
std::vector<PageFile> read_page_files(const std::filesystem::path& folder,
                                      const std::vector<std::string>& order, const std::string& document);

// 'sha256-<Base64 of the SHA-256 digest>', quotes included.
std::string csp_sha256_source(const std::vector<std::uint8_t>& content);

// The contents of the inline <script> elements (those without a src
// attribute) and of the <style> elements of an HTML document.
struct InlineContent {
  std::vector<std::string> scripts;
  std::vector<std::string> styles;
};
InlineContent inline_content(const std::vector<std::uint8_t>& html);

}  // namespace context_gen
