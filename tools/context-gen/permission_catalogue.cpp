/*
 * Builds a permission catalogue from a JSON document, in which each command of a manifest yields
 * one allow and one deny permission, and resolves a capability document against it into allowed
 * and denied tables. build_catalogue checks keys, command names and duplicates, and checks that
 * each default member names an existing permission or another manifest's default set.
 * resolve_capability checks the capability's fields and patterns, builds its local and remote
 * grants, and expands the permission references with a Resolver, which follows default sets
 * recursively, rejects cycles and keeps each permission once. Every fault is thrown as a GenError
 * whose message starts with `where`.
 */
#include "permission_catalogue.h"

#include <algorithm>
#include <regex>
#include <set>

#include "common/outcome.h"
#include "context/permissions.h"
#include "gen_error.h"
#include "json_document.h"

namespace context_gen {
namespace {

using nlohmann::json;

// A manifest key with this prefix carries a plugin name after it, which the table keys of its
// commands use.
constexpr std::string_view kPluginManifestPrefix = "core:";
// The only key allowed without the prefix; a capability that reaches its permissions is rejected,
// because it has no plugin name.
constexpr std::string_view kUmbrellaManifest = "core";
// The identifier that stands for a manifest's default set rather than a single permission.
constexpr std::string_view kDefaultSet = "default";

// A member of the wrong kind is named with its document and its field.
std::vector<std::string> texts(const json& v, const char* key, const std::string& where, const std::string& field) {
  // An absent member yields an empty list, so every list field is optional.
  const auto it = v.find(key);
  if (it == v.end()) return {};
  if (!it->is_array()) throw GenError(where + ": \"" + field + "\" must be a list of texts");
  std::vector<std::string> out;
  for (std::size_t i = 0; i < it->size(); ++i) {
    const json& e = (*it)[i];
    if (!e.is_string()) throw GenError(where + ": \"" + field + "[" + std::to_string(i) + "]\" must be a text");
    out.push_back(e.get<std::string>());
  }
  return out;
}

// Only checks the kind; the value itself is not kept.
void text_or_absent(const json& v, const char* key, const std::string& where) {
  const auto it = v.find(key);
  if (it != v.end() && !it->is_string()) throw GenError(where + ": \"" + key + "\" must be a text");
}

// "core:window:allow-close" -> ("core:window", "allow-close"); a bare
// "allow-close" belongs to `own`.
std::pair<std::string, std::string> split_reference(const std::string& ref, const std::string& own) {
  // rfind splits at the last colon, so the manifest key may itself contain colons, as in
  // "core:window".
  const auto colon = ref.rfind(':');
  if (colon == std::string::npos) return {own, ref};
  return {ref.substr(0, colon), ref.substr(colon + 1)};
}

// The state of expanding one capability's references; it holds the catalogue and `where` by
// reference, so both must outlive it.
struct Resolver {
  const GenCatalogue& catalogue;
  const std::string& where;
  std::set<std::pair<std::string, std::string>> seen;
  std::set<std::string> expanding;  // sets on the current path, against cycles
  std::vector<std::pair<std::string, const GenPermission*>> permissions;  // manifest key, permission

  void expand(const std::string& ref, const std::string& own) {
    const auto [manifest_key, id] = split_reference(ref, own);
    const auto m = catalogue.find(manifest_key);
    if (m == catalogue.end()) throw GenError(where + ": \"" + ref + "\" names no known manifest");
    // A default set is expanded member by member, with bare members resolved against the manifest
    // that owns the set.
    if (id == kDefaultSet) {
      const std::string set_key = manifest_key + ":" + id;
      // Only sets on the current path count: if core:a's default contains "core:b:default" and
      // core:b's default contains "core:a:default", the second visit throws, while one set reached
      // along two separate paths does not.
      if (expanding.contains(set_key)) throw GenError(where + ": permission sets refer to each other: " + set_key);
      expanding.insert(set_key);
      for (const auto& member : m->second.default_members) expand(member, manifest_key);
      expanding.erase(set_key);
      return;
    }
    const auto p = m->second.permissions.find(id);
    if (p == m->second.permissions.end()) throw GenError(where + ": \"" + ref + "\" names no known permission");
    // A permission reached more than once is kept once, at the place it was first reached.
    if (seen.insert({manifest_key, id}).second) permissions.emplace_back(manifest_key, &p->second);
  }
};

}  // namespace

GenCatalogue build_catalogue(const json& doc, const std::string& where) {
  only_keys(doc, {"manifests"}, where);
  if (!doc.contains("manifests") || !doc["manifests"].is_array()) throw GenError(where + ": no \"manifests\" list");
  // A command is a lowercase letter followed by lowercase letters, digits or underscores.
  const std::regex command_name("[a-z][a-z0-9_]*");
  GenCatalogue catalogue;
  for (const auto& m : doc["manifests"]) {
    only_keys(m, {"key", "commands", "default"}, where);
    if (!m.contains("key") || !m["key"].is_string()) throw GenError(where + ": a manifest without a key");
    GenManifest manifest;
    manifest.key = m["key"].get<std::string>();
    const std::string here = where + ": manifest " + manifest.key;
    if (manifest.key != kUmbrellaManifest && !manifest.key.starts_with(kPluginManifestPrefix)) {
      throw GenError(here + ": keys are \"core\" or \"core:\" and a plugin name");
    }
    for (const auto& c : texts(m, "commands", here, "commands")) {
      if (!std::regex_match(c, command_name)) throw GenError(here + ": bad command name \"" + c + "\"");
      std::string dashed = c;
      // Underscores become dashes in identifiers: "set_title" gives "allow-set-title" and
      // "deny-set-title".
      std::replace(dashed.begin(), dashed.end(), '_', '-');
      GenPermission allow{"allow-" + dashed, {c}, {}};
      GenPermission deny{"deny-" + dashed, {}, {c}};
      // emplace fails only when the identifier already exists, which the name rule makes possible
      // only for a command listed twice.
      if (!manifest.permissions.emplace(allow.identifier, allow).second ||
          !manifest.permissions.emplace(deny.identifier, deny).second) {
        throw GenError(here + ": command \"" + c + "\" listed twice");
      }
    }
    manifest.default_members = texts(m, "default", here, "default");
    if (!catalogue.emplace(manifest.key, std::move(manifest)).second) {
      // Reads the key from the JSON again because `manifest` has just been moved from.
      throw GenError(where + ": manifest " + m["key"].get<std::string>() + " listed twice");
    }
  }
  // Every default member must resolve.
  for (const auto& [key, manifest] : catalogue) {
    for (const auto& member : manifest.default_members) {
      const auto [mk, id] = split_reference(member, key);
      const auto target = catalogue.find(mk);
      // A default member naming its own manifest's default set is rejected here; longer cycles
      // through other manifests are caught only when a capability expands them.
      const bool ok = target != catalogue.end() &&
                      (id == kDefaultSet ? mk != key : target->second.permissions.contains(id));
      if (!ok) throw GenError(where + ": manifest " + key + ": default member \"" + member + "\" resolves to nothing");
    }
  }
  return catalogue;
}

GenTables resolve_capability(const json& cap, const GenCatalogue& catalogue, const std::string& where) {
  only_keys(cap, {"identifier", "description", "local", "remote", "windows", "webviews", "permissions"}, where);
  GenGrant grant;
  text_or_absent(cap, "identifier", where);
  text_or_absent(cap, "description", where);
  const bool local = flag(cap, "local", true, where);
  std::vector<std::string> remote_urls;
  if (cap.contains("remote")) {
    only_keys(cap["remote"], {"urls"}, where + ": remote");
    remote_urls = texts(cap["remote"], "urls", where, "remote.urls");
  }
  grant.windows = texts(cap, "windows", where, "windows");
  grant.webviews = texts(cap, "webviews", where, "webviews");
  // Each window, webview and remote URL pattern must compile as a glob pattern, so a bad one fails
  // here rather than when it is used.
  for (const auto& list : {grant.windows, grant.webviews, remote_urls}) {
    for (const auto& pattern : list) {
      if (!quibrel::GlobPattern::compile(pattern).ok()) throw GenError(where + ": bad pattern \"" + pattern + "\"");
    }
  }
  if (grant.windows.empty() && grant.webviews.empty()) throw GenError(where + ": the capability names no window or webview");

  std::vector<GenGrant> grants;
  // Up to two grants: a local one, and a copy limited to the remote URLs; for example, local true
  // with one remote URL gives both.
  if (local) grants.push_back(grant);
  if (!remote_urls.empty()) {
    GenGrant remote = grant;
    remote.local = false;
    remote.remote_urls = remote_urls;
    grants.push_back(remote);
  }
  // Reached when "local" is false and no remote URL is listed.
  if (grants.empty()) throw GenError(where + ": the capability grants no page anything (not local, no remote URL)");

  Resolver resolver{catalogue, where, {}, {}, {}};
  for (const auto& ref : texts(cap, "permissions", where, "permissions")) {
    // A top-level reference must name its manifest, so the empty `own` passed below only ever
    // applies to default-set members, which receive their manifest key instead.
    if (ref.find(':') == std::string::npos) throw GenError(where + ": \"" + ref + "\" names no manifest");
    resolver.expand(ref, "");
  }

  GenTables tables;
  for (const auto& [manifest_key, permission] : resolver.permissions) {
    // Permissions from the "core" manifest itself have no plugin name, so reaching any of them is
    // a fault.
    if (!manifest_key.starts_with(kPluginManifestPrefix)) {
      throw GenError(where + ": manifest " + manifest_key + " has no plugin for its commands");
    }
    // "core:window" gives the plugin "window", so allowing "close" is keyed "plugin:window|close".
    const std::string plugin = manifest_key.substr(kPluginManifestPrefix.size());
    // A later permission for the same command replaces the earlier grants.
    for (const auto& c : permission->allowed) tables.allowed["plugin:" + plugin + "|" + c] = grants;
    // The denied table is kept apart, so one command can appear in both tables with the same
    // grants.
    for (const auto& c : permission->denied) tables.denied["plugin:" + plugin + "|" + c] = grants;
  }
  return tables;
}

}  // namespace context_gen
