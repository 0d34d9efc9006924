/*
 * Checks the permission manifests and the resolved command table that build_app_context makes from
 * the compiled asset table. policy() builds one context in a function-local static on first use,
 * and every test here reads that same policy; manifest() picks one manifest by key and keys_of()
 * lists a command table's keys in the order it iterates them. The tests pin counts, orderings and
 * the one shape every permission shares, so any change in the compiled permission data shows up as
 * a concrete mismatch.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "context/application_context.h"

namespace {

using quibrel::CommandAccessPolicy;
using quibrel::CommandGrant;

// Built on the first call only and shared by all tests in this file.
const CommandAccessPolicy& policy() {
  static const quibrel::ApplicationContext context = quibrel::build_app_context(quibrel::compiled_asset_table());
  return context.access_policy;
}

// at() throws on an unknown key, which gtest reports as a failed test.
const quibrel::PermissionManifest& manifest(const std::string& key) { return policy().manifests.at(key); }

// Keys come out in the table's own iteration order, which the 95-key test compares against a list
// in byte order.
std::vector<std::string> keys_of(const quibrel::CommandTable& table) {
  std::vector<std::string> keys;
  for (const auto& [key, grants] : table) keys.push_back(key);
  return keys;
}

// One walk over all manifests collects each key, adds up its permission count, and checks the
// shape all must share: a default set named "default" with an empty description, no permission
// sets and no global scope schema.
TEST(PermissionCatalogue, TenManifestsOf330PermissionsByOneRule) {
  std::vector<std::string> keys;
  std::size_t total = 0;
  for (const auto& [key, m] : policy().manifests) {
    keys.push_back(key);
    total += m.permissions.size();
    ASSERT_TRUE(m.default_set.has_value()) << key;
    EXPECT_EQ(m.default_set->identifier, "default") << key;
    EXPECT_EQ(m.default_set->description, "") << key;
    EXPECT_TRUE(m.permission_sets.empty()) << key;
    EXPECT_FALSE(m.global_scope_schema.has_value()) << key;
    // Each permission names one command; every allow- before every deny-.
    bool seen_deny = false;
    // seen_deny turns true at the first deny- id and stays true, so any allow- id met after it
    // fails; the check follows the order in which the permissions iterate.
    for (const auto& [id, p] : m.permissions) {
      EXPECT_EQ(id, p.identifier);
      // Allowed plus denied must come to exactly one, so each permission names its one command in
      // only one of the two lists.
      EXPECT_EQ(p.allowed_commands.size() + p.denied_commands.size(), 1u) << id;
      const bool deny = id.starts_with("deny-");
      EXPECT_TRUE(deny || id.starts_with("allow-")) << id;
      EXPECT_FALSE(seen_deny && !deny) << id << " after a deny- permission in " << key;
      seen_deny = seen_deny || deny;
      // Any description, scope, platform list or non-zero version fails for that id.
      EXPECT_FALSE(p.description.has_value() || p.scope_allow.has_value() || p.scope_deny.has_value() ||
                   p.platforms.has_value() || p.version != 0)
          << id;
    }
  }
  // "core" comes before "core:app" because it is a prefix of it, so this list also pins the byte
  // order in which the manifests iterate.
  EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                            "core:resources", "core:tray", "core:webview", "core:window"}));
  // 330 is the sum of the counts below: 0+32+8+10+44+16+2+24+36+158.
  EXPECT_EQ(total, 330u);

  const std::pair<const char*, std::size_t> counts[] = {
      {"core", 0},       {"core:app", 32},       {"core:event", 8}, {"core:image", 10},   {"core:menu", 44},
      {"core:path", 16}, {"core:resources", 2},  {"core:tray", 24}, {"core:webview", 36}, {"core:window", 158}};
  for (const auto& [key, count] : counts) EXPECT_EQ(manifest(key).permissions.size(), count) << key;
}

TEST(PermissionCatalogue, PermissionsAllowOrDenyTheirOneCommand) {
  // The id's dashes become the command's underscores and the allow-/deny- prefix picks the list:
  // "deny-set-title" denies "set_title".
  const auto& deny = manifest("core:window").permissions.at("deny-set-title");
  EXPECT_EQ(deny.denied_commands, std::vector<std::string>{"set_title"});
  EXPECT_TRUE(deny.allowed_commands.empty());
  const auto& allow = manifest("core:menu").permissions.at("allow-set-as-windows-menu-for-nsapp");
  EXPECT_EQ(allow.allowed_commands, std::vector<std::string>{"set_as_windows_menu_for_nsapp"});
  EXPECT_TRUE(allow.denied_commands.empty());
  EXPECT_EQ(manifest("core:app").permissions.at("allow-toolkit-version").allowed_commands,
            std::vector<std::string>{"toolkit_version"});

  // "-" sorts before "s".
  const auto& menu = manifest("core:menu").permissions;
  // Both ids begin with "allow-set-as-window"; the next byte is '-' in one and 's' in the other,
  // and '-' is the smaller, so "allow-set-as-window-menu" comes first.
  EXPECT_LT(std::distance(menu.begin(), menu.find("allow-set-as-window-menu")),
            std::distance(menu.begin(), menu.find("allow-set-as-windows-menu-for-nsapp")));
}

TEST(PermissionCatalogue, DefaultSetsInStoredOrder) {
  const auto& window = manifest("core:window");
  // Members keep their stored order, not a sorted one, so front and back are fixed.
  const auto& members = window.default_set->members;
  EXPECT_EQ(members.size(), 28u);
  EXPECT_EQ(members.front(), "allow-get-all-windows");
  EXPECT_EQ(members.back(), "allow-internal-toggle-maximize");
  // Both exist; only the internal one is a default.
  EXPECT_TRUE(window.permissions.contains("allow-toggle-maximize"));
  EXPECT_TRUE(window.permissions.contains("allow-internal-toggle-maximize"));
  EXPECT_EQ(std::count(members.begin(), members.end(), "allow-toggle-maximize"), 0);
  // All three still turn up as keys in the allowed table below, so they are granted through
  // something other than this default set.
  for (const char* granted_apart : {"allow-close", "allow-minimize", "allow-start-dragging"}) {
    EXPECT_EQ(std::count(members.begin(), members.end(), granted_apart), 0) << granted_apart;
  }

  // "core" holds no permissions of its own; its default set names the other nine manifests'
  // default sets as "key:default", in a stored order that is not alphabetical.
  const auto& core = manifest("core");
  EXPECT_TRUE(core.permissions.empty());
  EXPECT_EQ(core.default_set->members,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(manifest("core:app").default_set->members,
            (std::vector<std::string>{"allow-version", "allow-name", "allow-toolkit-version", "allow-identifier",
                                      "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                                      "allow-supports-multiple-windows"}));
  // Of the two permissions in core:resources, only allow-close is a default.
  EXPECT_EQ(manifest("core:resources").default_set->members, std::vector<std::string>{"allow-close"});
  EXPECT_EQ(manifest("core:webview").default_set->members,
            (std::vector<std::string>{"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                                      "allow-internal-toggle-devtools"}));
}

// Each key is "plugin:" plus the manifest key without "core:", then "|" and the command:
// allow-close in core:window becomes "plugin:window|close". The list is in byte order, so "remove"
// comes before "remove_at" as its prefix.
TEST(AllowedCommandTable, HoldsThe95ResolvedKeysInByteOrder) {
  const std::vector<std::string> expected = {
      "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name", "plugin:app|register_listener",
      "plugin:app|remove_listener", "plugin:app|supports_multiple_windows", "plugin:app|toolkit_version",
      "plugin:app|version",
      "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
      "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba",
      "plugin:image|size",
      "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
      "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new",
      "plugin:menu|popup", "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at",
      "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu", "plugin:menu|set_as_help_menu_for_nsapp",
      "plugin:menu|set_as_window_menu", "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked",
      "plugin:menu|set_enabled", "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
      "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
      "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
      "plugin:resources|close",
      "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
      "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template", "plugin:tray|set_menu",
      "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path", "plugin:tray|set_title",
      "plugin:tray|set_tooltip", "plugin:tray|set_visible",
      "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools",
      "plugin:webview|webview_position", "plugin:webview|webview_size",
      "plugin:window|activity_name", "plugin:window|available_monitors", "plugin:window|close",
      "plugin:window|current_monitor", "plugin:window|cursor_position", "plugin:window|get_all_windows",
      "plugin:window|inner_position", "plugin:window|inner_size", "plugin:window|internal_toggle_maximize",
      "plugin:window|is_always_on_top", "plugin:window|is_closable", "plugin:window|is_decorated",
      "plugin:window|is_enabled", "plugin:window|is_focused", "plugin:window|is_fullscreen",
      "plugin:window|is_maximizable", "plugin:window|is_maximized", "plugin:window|is_minimizable",
      "plugin:window|is_minimized", "plugin:window|is_resizable", "plugin:window|is_visible",
      "plugin:window|minimize", "plugin:window|monitor_from_point", "plugin:window|outer_position",
      "plugin:window|outer_size", "plugin:window|primary_monitor", "plugin:window|scale_factor",
      "plugin:window|scene_identifier", "plugin:window|start_dragging", "plugin:window|theme",
      "plugin:window|title",
  };
  // Checks the literal list itself, so a dropped or doubled line shows up as a wrong count.
  ASSERT_EQ(expected.size(), 95u);
  EXPECT_EQ(keys_of(policy().allowed_commands), expected);
}

// Every resolved key carries a single grant: local origin, the one window pattern "main", and no
// webview pattern, remote URL or scope.
TEST(AllowedCommandTable, EveryKeyHasOneLocalGrantForTheWindowMain) {
  for (const auto& [key, grants] : policy().allowed_commands) {
    ASSERT_EQ(grants.size(), 1u) << key;
    const CommandGrant& g = grants[0];
    EXPECT_EQ(g.origin, CommandGrant::OriginKind::local) << key;
    ASSERT_EQ(g.windows.size(), 1u) << key;
    EXPECT_EQ(g.windows[0].source(), "main") << key;
    EXPECT_TRUE(g.webviews.empty()) << key;
    EXPECT_TRUE(g.remote_urls.empty()) << key;
    EXPECT_FALSE(g.scope_id.has_value()) << key;
  }
  // With no denials or scopes and own_commands_checked false, commands without the "plugin:"
  // prefix are not looked up at all, so the program's own names must never appear as keys.
  EXPECT_TRUE(policy().denied_commands.empty());
  EXPECT_TRUE(policy().command_scopes.empty());
  EXPECT_TRUE(policy().global_scopes.empty());
  EXPECT_FALSE(policy().own_commands_checked);
  for (const char* own : {"version", "install", "launch", "fallback_classic"}) {
    EXPECT_FALSE(policy().allowed_commands.contains(own)) << own;
  }
}

}  // namespace
