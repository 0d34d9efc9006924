#pragma once
// The compiled record the shell is built from: configuration, package
// information, icons, page files, the scripts put into every page and the
// command permission policy. Built once per process by build_app_context.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/outcome.h"
#include "context/embedded_assets.h"
#include "context/permissions.h"
#include "context/rgba_image.h"
#include "context/window_definition.h"

namespace quibrel {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  friend bool operator==(const Identity&, const Identity&) = default;
};

// brownfield: the page talks to the shell's invoke bridge directly.
enum class BridgePattern { brownfield, isolation };

struct SecuritySettings {
  std::string content_security_policy;
  // When set, the shell sends the policy exactly as written: no hashes, no nonces.
  bool csp_modification_disabled = false;
  // Extra response headers for the served page files: none here.
  std::map<std::string, std::string> headers;
  BridgePattern pattern = BridgePattern::brownfield;
  bool freeze_prototype = false;
};

struct TrayIconSettings {
  std::string icon_path;
};

struct AppSettings {
  std::vector<WindowDefinition> windows;
  SecuritySettings security;
  std::optional<TrayIconSettings> tray_icon;
  // The shell defines its global bridge object in every page.
  bool global_bridge = false;
};

// Settings for the tools that build and package the program; nothing at run
// time reads them. Paths are relative to the configuration document.
struct BuildSettings {
  std::string page_folder;
  std::optional<std::string> dev_server_url;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
};

struct BundleSettings {
  std::vector<std::string> icons;
};

struct Configuration {
  AppSettings app;
  BuildSettings build;
  BundleSettings bundle;
  Identity identity;
  std::map<std::string, nlohmann::json> plugins;
};

// A version by Semantic Versioning 2.0.0.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  static Outcome<SemanticVersion> parse(std::string_view text);
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string_view description;
  std::string_view package_name;
};

struct ApplicationContext {
  Configuration config;
  PackageInfo package;
  std::optional<std::vector<std::uint8_t>> app_icon;
  std::optional<RgbaImage> default_window_icon;
  // The context's own copy of the table object it was built from.
  std::unique_ptr<EmbeddedAssetTable> assets;
  // Scripts the shell puts into every page, ahead of the page's own.
  std::vector<std::string_view> global_scripts;
  CommandAccessPolicy access_policy;
};

using DefaultIconLoader = std::function<std::optional<RgbaImage>()>;

// Builds the record from the compiled data. A compiled value that does not
// parse is a fault; there is no error result.
ApplicationContext build_app_context(const EmbeddedAssetTable& assets);
// The same, with the icon reader given (tests; the form above passes
// icon::default_window_icon).
ApplicationContext build_app_context(const EmbeddedAssetTable& assets,
                                     const DefaultIconLoader& load_icon);

}  // namespace quibrel
