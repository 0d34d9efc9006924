#pragma once
// The rules of the local origin under which the page files are served: which
// request reaches which file of the embedded table, with which media type and
// which content security policy. No path leaves the table: there is no file
// system behind the origin.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "context/embedded_assets.h"

namespace quibrel::shell {

inline constexpr std::string_view kLocalScheme = "quibrel";
inline constexpr std::string_view kLocalHost = "localhost";
// "quibrel://localhost"
std::string local_origin();
// The address of a page path such as "index.html" under the local origin.
std::string local_url(std::string_view page_path);

// Whether a URI is at the local origin (scheme and host exactly ours).
bool is_local_uri(std::string_view uri);

// The table key ("/index.html") that a local URI asks for, or nothing for a
// URI that is not local or whose path is not a plain key: percent escapes are
// decoded, and empty, "." and ".." segments, backslashes and control
// characters are refused.
std::optional<std::string> asset_key_for_uri(std::string_view uri);

// The media type the file is served with, from its extension.
std::string media_type_for_key(std::string_view key);

// The policy with every script hash added to "script-src" and every style
// hash to "style-src". A missing directive is made from "default-src" (or
// only the hashes when that is missing too), so adding a hash never widens
// what the policy allowed.
std::string complete_policy(std::string_view policy, std::span<const CspScriptHash> hashes);

}  // namespace quibrel::shell
