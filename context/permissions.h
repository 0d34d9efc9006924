#pragma once
// The command permission policy: the shell's permission catalogue, the grants
// resolved from the window's capability when the program was built, and the
// check the shell applies to every command a page calls.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/outcome.h"

namespace quibrel {

// A glob pattern matched against a whole text: "*" any run of characters,
// "?" one character, "[abc]", "[a-z]" and "[!abc]" one character of (or not
// of) a set, "\" takes the next character literally. Everything else matches
// itself only, case for case. Characters are UTF-8 ones (a byte that begins
// no character stands for itself).
class GlobPattern {
 public:
  // Fails for an unclosed "[" or a trailing "\".
  static Outcome<GlobPattern> compile(std::string_view source);

  bool matches(std::string_view text) const noexcept;
  const std::string& source() const noexcept { return source_; }

  friend bool operator==(const GlobPattern& a, const GlobPattern& b) { return a.source_ == b.source_; }

 private:
  explicit GlobPattern(std::string source) : source_(std::move(source)) {}
  std::string source_;
};

// --- The catalogue ---------------------------------------------------------

struct Permission {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::string> description;
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
  std::optional<std::vector<std::string>> platforms;
  std::uint64_t version = 0;
  friend bool operator==(const Permission&, const Permission&) = default;
};

// A member names a permission of the set's own manifest ("allow-close") or,
// with the manifest key in front, another manifest's set ("core:window:default").
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
  friend bool operator==(const PermissionSet&, const PermissionSet&) = default;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::optional<nlohmann::json> global_scope_schema;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> permission_sets;
};

// Manifest key ("core", "core:window", ...) to manifest, in byte order.
using PermissionCatalogue = std::map<std::string, PermissionManifest>;

// --- Grants and the policy -------------------------------------------------

struct CommandGrant {
  enum class OriginKind { local, remote };
  OriginKind origin = OriginKind::local;
  // For a remote grant: the page URLs it accepts (whole-URL globs).
  std::vector<GlobPattern> remote_urls;
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  std::optional<std::uint64_t> scope_id;
};

// Full command name ("plugin:window|close") to its grants, in byte order.
using CommandTable = std::map<std::string, std::vector<CommandGrant>>;

struct ResolvedScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct CommandAccessPolicy {
  PermissionCatalogue manifests;
  CommandTable allowed_commands;  // the allowed-command table
  CommandTable denied_commands;   // the denied-command table
  std::map<std::uint64_t, ResolvedScope> command_scopes;
  std::map<std::string, ResolvedScope> global_scopes;
  // Whether the program's own commands (names without "plugin:") are checked
  // for pages at the local origin too. Remote pages are always checked.
  bool own_commands_checked = false;
};

// Where a calling page was loaded from: the shell's local origin, or anywhere
// else with its URL.
struct CallOrigin {
  bool local = true;
  std::string url;
  static CallOrigin local_origin() { return CallOrigin{true, {}}; }
  static CallOrigin remote(std::string page_url) { return CallOrigin{false, std::move(page_url)}; }
};

struct CommandCall {
  std::string_view name;  // the full name, as the page sent it
  std::string_view webview_label;
  std::string_view window_label;
  CallOrigin origin;
};

// Shell commands carry this prefix; every other name is the program's own.
inline constexpr std::string_view kShellCommandPrefix = "plugin:";

// The refusal the page's call fails with: "Command <name> not allowed by ACL".
std::string command_refusal_text(std::string_view name);

// Checks one page call. Success holds the grants that allow it (pointers into
// the policy), and is empty for a call that is not checked at all (the
// program's own commands from the local origin). A refused call yields the
// refusal text.
Outcome<std::vector<const CommandGrant*>> check_command(const CommandAccessPolicy& policy,
                                                        const CommandCall& call);

}  // namespace quibrel
