#pragma once
// The shell's permission catalogue, built by one rule from its command lists,
// and the resolution of a capability into the allowed and denied tables.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace context_gen {

struct GenPermission {
  std::string identifier;
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
};

struct GenManifest {
  std::string key;
  std::vector<std::string> default_members;  // stored order
  std::map<std::string, GenPermission> permissions;  // identifier order
};

using GenCatalogue = std::map<std::string, GenManifest>;

// From {"manifests": [{"key", "commands", "default"}...]}: for each command c,
// "allow-<c with - for _>" allowing [c] and "deny-..." denying [c].
GenCatalogue build_catalogue(const nlohmann::json& shell_permissions, const std::string& where);

struct GenGrant {
  bool local = true;
  std::vector<std::string> remote_urls;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
};

struct GenTables {
  std::map<std::string, std::vector<GenGrant>> allowed;
  std::map<std::string, std::vector<GenGrant>> denied;
};

// Expands the capability's permission references against the catalogue and
// keys each allowed or denied command as "plugin:<plugin>|<command>".
GenTables resolve_capability(const nlohmann::json& capability, const GenCatalogue& catalogue,
                             const std::string& where);

}  // namespace context_gen
