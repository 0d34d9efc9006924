/*
 * Turns the generated constant data into an owned ApplicationContext: views become strings,
 * pattern sources become compiled GlobPatterns, the version text is parsed, the icon is loaded and
 * the asset table is copied. A pattern or version that fails to parse raises a fault instead of
 * returning an error, so build_app_context either returns a complete record or unwinds.
 */
#include "context/application_context.h"

#include "common/fault.h"
#include "context/compiled_data.h"
#include "context/window_icon.h"

namespace quibrel {
namespace {

// Copies each view into an owned string, so the record holds its own text.
std::vector<std::string> owned(std::span<const std::string_view> views) {
  return std::vector<std::string>(views.begin(), views.end());
}

PermissionCatalogue build_manifests() {
  PermissionCatalogue catalogue;
  for (const auto& m : compiled::manifests()) {
    PermissionManifest manifest;
    manifest.default_set = PermissionSet{std::string(m.default_set_identifier),
                                         std::string(m.default_set_description), owned(m.default_members)};
    for (const auto& p : m.permissions) {
      Permission permission;
      permission.identifier = std::string(p.identifier);
      permission.allowed_commands = owned(p.allowed);
      permission.denied_commands = owned(p.denied);
      // insert_or_assign means a repeated identifier keeps only its last permission.
      manifest.permissions.insert_or_assign(std::string(p.identifier), std::move(permission));
    }
    // Likewise a repeated manifest key keeps only the last manifest.
    catalogue.insert_or_assign(std::string(m.key), std::move(manifest));
  }
  return catalogue;
}

std::vector<GlobPattern> patterns(std::span<const std::string_view> sources) {
  std::vector<GlobPattern> out;
  out.reserve(sources.size());
  for (const auto& source : sources) {
    auto compiled = GlobPattern::compile(source);
    // The compile error's message becomes the fault text, so a bad pattern ends the build of the
    // context.
    if (!compiled) raise_fault(compiled.message().text);
    out.push_back(std::move(compiled).value());
  }
  return out;
}

CommandTable build_table(std::span<const compiled::CommandGrantsData> entries) {
  CommandTable table;
  for (const auto& entry : entries) {
    std::vector<CommandGrant> grants;
    grants.reserve(entry.grants.size());
    for (const auto& g : entry.grants) {
      // Each grant keeps its origin and compiles its three pattern lists separately; the last
      // field is left unset.
      grants.push_back(CommandGrant{g.origin, patterns(g.remote_urls), patterns(g.windows), patterns(g.webviews),
                                    std::nullopt});
    }
    // A key met again replaces its earlier grants.
    table.insert_or_assign(std::string(entry.key), std::move(grants));
  }
  return table;
}

}  // namespace

ApplicationContext build_app_context(const EmbeddedAssetTable& assets) {
  return build_app_context(assets, icon::default_window_icon);
}

ApplicationContext build_app_context(const EmbeddedAssetTable& assets, const DefaultIconLoader& load_icon) {
  Configuration config = compiled::configuration();
  // The context keeps its own copy, independent of the caller's table object.
  auto own_assets = std::make_unique<EmbeddedAssetTable>(assets);
  // An empty loader yields no icon instead of calling an empty std::function, which would throw.
  std::optional<RgbaImage> icon = load_icon ? load_icon() : std::nullopt;

  const compiled::PackageData& data = compiled::package();
  auto version = SemanticVersion::parse(data.version);
  if (!version) raise_fault(version.message().text);
  PackageInfo package{config.identity.product_name, std::move(version).value(), std::string(data.authors),
                      data.description, data.package_name};

  CommandAccessPolicy policy;
  policy.manifests = build_manifests();
  policy.allowed_commands = build_table(compiled::allowed_commands());
  policy.denied_commands = build_table(compiled::denied_commands());
  policy.own_commands_checked = false;

  // The copied string_views still refer to the characters of the compiled data.
  const auto scripts = compiled::global_scripts();
  return ApplicationContext{std::move(config),
                            std::move(package),
                            std::nullopt,
                            std::move(icon),
                            std::move(own_assets),
                            std::vector<std::string_view>(scripts.begin(), scripts.end()),
                            std::move(policy)};
}

}  // namespace quibrel
