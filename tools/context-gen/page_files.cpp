/*
 * Reads every non-hidden regular file of a page folder into memory with a Brotli stream of its
 * bytes, and offers two helpers over such bytes: a content-security-policy SHA-256 source and a
 * scan of an HTML document for inline script and style bodies. read_page_files walks the folder,
 * checks the configured order list against the sorted file keys, builds the final order, and only
 * then reads and compresses each file. The helpers share no state with it or with each other.
 */
#include "page_files.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>

#include <openssl/evp.h>

#include "brotli_compress.h"
#include "gen_error.h"
#include "input_file.h"

namespace context_gen {
namespace fs = std::filesystem;

std::vector<PageFile> read_page_files(const fs::path& folder, const std::vector<std::string>& order,
                                      const std::string& document) {
  if (!fs::is_directory(folder)) throw GenError(folder.string() + ": the page folder does not exist");
  std::vector<std::string> keys;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".")) {
      // Stops the walk from entering a hidden directory, so nothing under ".git" or similar is
      // listed.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    // generic_string gives "/" separators on every platform, so "sub/a.html" becomes the key
    // "/sub/a.html".
    keys.push_back("/" + fs::relative(it->path(), folder).generic_string());
  }
  // Sorting lets binary_search below check the order list, and gives the unlisted files their byte
  // order.
  std::sort(keys.begin(), keys.end());

  std::vector<std::string> ordered;
  std::set<std::string> placed;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string key = "/" + order[i];
    const std::string entry = document + ": \"build.pageOrder[" + std::to_string(i) + "]\": \"" + order[i] + "\"";
    if (!std::binary_search(keys.begin(), keys.end(), key)) {
      throw GenError(entry + " names no file of the page folder " + folder.string());
    }
    // set::insert reports false for a key already placed, which catches an order list naming one
    // file twice.
    if (!placed.insert(key).second) throw GenError(entry + " is named twice");
    ordered.push_back(key);
  }
  // Files the order list does not name follow it, still in sorted order.
  for (const auto& key : keys) {
    if (!placed.contains(key)) ordered.push_back(key);
  }

  std::vector<PageFile> files;
  for (const auto& key : ordered) {
    PageFile f;
    f.key = key;
    // substr(1) drops the leading "/", since joining a path that starts with "/" would replace the
    // folder instead of extending it.
    const std::string bytes = read_input_file(folder / key.substr(1));
    f.content.assign(bytes.begin(), bytes.end());
    // The second argument is whether is_text_page_file counts this key as a text page.
    auto stream = brotli_compress(f.content, is_text_page_file(key));
    if (!stream) throw GenError("Brotli compression failed");
    f.stream = std::move(*stream);
    files.push_back(std::move(f));
  }
  return files;
}

std::string csp_sha256_source(const std::vector<std::uint8_t>& content) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (!EVP_Digest(content.data(), content.size(), digest, &digest_size, EVP_sha256(), nullptr)) {
    throw GenError("SHA-256 failed");
  }
  // Room for the Base64 text plus the NUL that EVP_EncodeBlock writes: a 32-byte digest gives 4 *
  // 11 + 1 = 45 bytes, then the resize keeps the 44 written characters.
  std::string base64(4 * ((digest_size + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest, static_cast<int>(digest_size));
  base64.resize(static_cast<std::size_t>(written));
  return "'sha256-" + base64 + "'";
}

InlineContent inline_content(const std::vector<std::uint8_t>& html) {
  const std::string doc(html.begin(), html.end());
  std::string lower = doc;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  InlineContent found;
  // Searches the lowercased copy so tags match in any case; per-byte tolower keeps the length, so
  // offsets found there slice the original text.
  for (const std::string tag : {"script", "style"}) {
    std::size_t at = 0;
    while ((at = lower.find("<" + tag, at)) != std::string::npos) {
      const std::size_t name_end = at + 1 + tag.size();
      // "<scripts>" is another element; the name must end here.
      if (name_end >= lower.size() || !(std::isspace(static_cast<unsigned char>(lower[name_end])) ||
                                        lower[name_end] == '>' || lower[name_end] == '/')) {
        // Skips past a longer name such as "<scripts" and keeps searching.
        at = name_end;
        continue;
      }
      const std::size_t open_end = lower.find('>', name_end);
      // An open tag with no ">" or an element with no closing tag ends the search for this tag
      // name.
      if (open_end == std::string::npos) break;
      const std::size_t close = lower.find("</" + tag, open_end + 1);
      if (close == std::string::npos) break;
      const std::string attributes = lower.substr(name_end, open_end - name_end);
      const std::string content = doc.substr(open_end + 1, close - open_end - 1);
      if (tag == "style") {
        found.styles.push_back(content);
      } else if (!std::regex_search(attributes, std::regex("(^|\\s)src\\s*="))) {
        found.scripts.push_back(content);
      }
      // Resuming at the closing tag keeps text inside this element from being read as a nested
      // element.
      at = close;
    }
  }
  return found;
}

}  // namespace context_gen
