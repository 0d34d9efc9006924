#pragma once
// What the context generator emits from the configuration document, the
// capability document, the page files and the shell's permission catalogue.
// Everything here is constant data (or builds from it); build_app_context
// turns it into the owned record.

#include <span>
#include <string_view>

#include "context/application_context.h"

namespace quibrel::compiled {

// The configuration document, whole: identity, the window definitions,
// security, build and bundle settings, plugin settings.
Configuration configuration();

struct PackageData {
  std::string_view version;  // checked as a semantic version by the generator
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};
const PackageData& package() noexcept;

std::span<const EmbeddedAsset> assets() noexcept;
std::span<const CspScriptHash> global_hashes() noexcept;
std::span<const PageCspHashes> page_hashes() noexcept;

// Scripts put into every page: the shell's bridge script when the build has one.
std::span<const std::string_view> global_scripts() noexcept;

struct PermissionData {
  std::string_view identifier;
  std::span<const std::string_view> allowed;
  std::span<const std::string_view> denied;
};

struct ManifestData {
  std::string_view key;
  std::string_view default_set_identifier;
  std::string_view default_set_description;
  std::span<const std::string_view> default_members;  // stored order
  std::span<const PermissionData> permissions;        // identifier order
};
std::span<const ManifestData> manifests() noexcept;   // key order

struct GrantData {
  CommandGrant::OriginKind origin;
  std::span<const std::string_view> remote_urls;
  std::span<const std::string_view> windows;
  std::span<const std::string_view> webviews;
};

struct CommandGrantsData {
  std::string_view key;
  std::span<const GrantData> grants;
};
std::span<const CommandGrantsData> allowed_commands() noexcept;  // key order
std::span<const CommandGrantsData> denied_commands() noexcept;

}  // namespace quibrel::compiled
