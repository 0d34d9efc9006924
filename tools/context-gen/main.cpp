// Generates the C++ source of the compiled application context from the
// configuration document, the window's capability document, the shell's
// permission catalogue, the page folder and (when there is one) the shell's
// bridge script. Run by the build; fails the build on any fault in its input.
//
//   quibrel-context-gen --configuration FILE --capability FILE
//                       --shell-permissions FILE [--bridge-script FILE] --output FILE
//   quibrel-context-gen --window-only FUNCTION --configuration FILE --output FILE
//       (the first window definition alone, as `quibrel::WindowDefinition FUNCTION()`;
//        a document without windows gives one with every default)

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/application_context.h"
#include "cpp_text.h"
#include "gen_error.h"
#include "input_file.h"
#include "json_document.h"
#include "page_files.h"
#include "permission_catalogue.h"
#include "window_settings.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace context_gen {
namespace {

struct Arguments {
  std::optional<std::string> window_only;
  fs::path configuration, capability, shell_permissions, output;
  std::optional<fs::path> bridge_script;
};

Arguments parse_arguments(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) throw GenError("missing value after " + flag);
    const std::string value = argv[++i];
    if (flag == "--configuration") a.configuration = value;
    else if (flag == "--capability") a.capability = value;
    else if (flag == "--shell-permissions") a.shell_permissions = value;
    else if (flag == "--bridge-script") a.bridge_script = value;
    else if (flag == "--output") a.output = value;
    else if (flag == "--window-only") a.window_only = value;
    else throw GenError("unknown argument " + flag);
  }
  if (a.configuration.empty() || a.output.empty()) throw GenError("--configuration and --output are required");
  if (!a.window_only && (a.capability.empty() || a.shell_permissions.empty())) {
    throw GenError("--capability and --shell-permissions are required");
  }
  return a;
}

json read_json(const fs::path& path) {
  const json doc = parse_json_document(read_input_file(path), path.string());
  if (!doc.is_object()) throw GenError(path.string() + ": the document must be an object");
  return doc;
}

// A copy: the fallback is often a temporary.
json member(const json& v, const char* key, const json& fallback) {
  const auto it = v.find(key);
  return it == v.end() ? fallback : *it;
}

std::string required_text(const json& v, const char* key, const std::string& where) {
  const auto it = v.find(key);
  if (it == v.end() || !it->is_string()) throw GenError(where + ": \"" + key + "\" must be a text");
  return it->get<std::string>();
}

std::string optional_text_expr(const json& v, const char* key, const std::string& where) {
  const json value = member(v, key, nullptr);
  if (value.is_null()) return "std::nullopt";
  if (!value.is_string()) throw GenError(where + ": \"" + key + "\" must be a text or null");
  return string_expr(value.get<std::string>());
}

json windows_of(const json& config, const std::string& where) {
  const json app = member(config, "app", json::object());
  json windows = member(app, "windows", json::array());
  if (!windows.is_array()) throw GenError(where + ": \"app.windows\" must be a list");
  return windows;
}

// Declares `constexpr <type> <name>[] = {...};` into decls and returns an
// expression for its span; an empty list needs no array.
std::string span_of(std::string& decls, const std::string& type, const std::string& name,
                    const std::vector<std::string>& elements) {
  if (elements.empty()) return "std::span<const " + type + ">{}";
  decls += "constexpr " + type + " " + name + "[] = {";
  for (const auto& e : elements) decls += "\n    " + e + ",";
  decls += "\n};\n";
  return name;
}

std::string views(std::string& decls, const std::string& name, const std::vector<std::string>& texts) {
  std::vector<std::string> literals;
  for (const auto& t : texts) literals.push_back(string_view_expr(t));
  return span_of(decls, "std::string_view", name, literals);
}

std::string configuration_function(const json& config, const std::string& where, std::string& decls) {
  only_keys(config, {"productName", "version", "identifier", "package", "app", "build", "bundle", "plugins"}, where);
  const json app = member(config, "app", json::object());
  only_keys(app, {"windows", "security", "trayIcon", "globalBridge"}, where + ": app");
  const json security = member(app, "security", json::object());
  only_keys(security, {"csp", "cspModificationDisabled", "headers", "pattern", "freezePrototype"}, where + ": app.security");
  const json build = member(config, "build", json::object());
  only_keys(build, {"pageFolder", "pageOrder", "devServerUrl", "beforeDevCommand", "beforeBuildCommand", "beforeBundleCommand"},
            where + ": build");
  const json bundle = member(config, "bundle", json::object());
  only_keys(bundle, {"icons"}, where + ": bundle");

  std::string body = "Configuration configuration() {\n  Configuration c;\n";
  body += "  c.identity.product_name = " + string_expr(required_text(config, "productName", where)) + ";\n";
  body += "  c.identity.version = " + string_expr(required_text(config, "version", where)) + ";\n";
  body += "  c.identity.identifier = " + string_expr(required_text(config, "identifier", where)) + ";\n";

  const json windows = windows_of(config, where);
  if (windows.empty()) throw GenError(where + ": \"app.windows\" names no window");
  body += "  c.app.windows.reserve(" + std::to_string(windows.size()) + ");\n";
  std::map<std::string, std::size_t> labels;  // label -> the window that has it
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const std::string fn = "window_" + std::to_string(i);
    const std::string here = where + ": app.windows[" + std::to_string(i) + "]";
    decls += window_function(fn, windows[i], here) + "\n";
    body += "  c.app.windows.push_back(" + fn + "());\n";
    // One label, one window: the shell and the grants find a window by it.
    const std::string label = windows[i].value("label", std::string("main"));
    const auto [seen, fresh] = labels.emplace(label, i);
    if (!fresh) {
      throw GenError(here + ": window setting \"label\": \"" + label + "\" is already the label of app.windows[" +
                     std::to_string(seen->second) + "]");
    }
  }

  const json csp = member(security, "csp", nullptr);
  if (!csp.is_null() && !csp.is_string()) throw GenError(where + ": \"app.security.csp\" must be a text");
  if (csp.is_string()) body += "  c.app.security.content_security_policy = " + string_expr(csp.get<std::string>()) + ";\n";
  body += std::string("  c.app.security.csp_modification_disabled = ") +
          (flag(security, "cspModificationDisabled", false, where + ": app.security") ? "true" : "false") + ";\n";
  const json headers = member(security, "headers", json::object());
  if (!headers.is_object()) throw GenError(where + ": \"app.security.headers\" must be an object");
  for (const auto& [name, value] : headers.items()) {
    if (!value.is_string()) throw GenError(where + ": header \"" + name + "\" must be a text");
    body += "  c.app.security.headers.emplace(" + string_expr(name) + ", " + string_expr(value.get<std::string>()) + ");\n";
  }
  const std::string pattern = member(security, "pattern", "brownfield").is_string()
                                  ? member(security, "pattern", "brownfield").get<std::string>()
                                  : std::string();
  if (pattern != "brownfield" && pattern != "isolation") {
    throw GenError(where + ": \"app.security.pattern\" must be \"brownfield\" or \"isolation\"");
  }
  body += "  c.app.security.pattern = BridgePattern::" + pattern + ";\n";
  body += std::string("  c.app.security.freeze_prototype = ") + (flag(security, "freezePrototype", false, where + ": app.security") ? "true" : "false") + ";\n";
  const json tray = member(app, "trayIcon", nullptr);
  if (!tray.is_null()) {
    only_keys(tray, {"iconPath"}, where + ": app.trayIcon");
    body += "  c.app.tray_icon = TrayIconSettings{" + string_expr(required_text(tray, "iconPath", where + ": app.trayIcon")) + "};\n";
  }
  body += std::string("  c.app.global_bridge = ") + (flag(app, "globalBridge", false, where + ": app") ? "true" : "false") + ";\n";

  const json folder = member(build, "pageFolder", "ui");
  if (!folder.is_string()) throw GenError(where + ": \"build.pageFolder\" must be a text");
  body += "  c.build.page_folder = " + string_expr(folder.get<std::string>()) + ";\n";
  body += "  c.build.dev_server_url = " + optional_text_expr(build, "devServerUrl", where + ": build") + ";\n";
  body += "  c.build.before_dev_command = " + optional_text_expr(build, "beforeDevCommand", where + ": build") + ";\n";
  body += "  c.build.before_build_command = " + optional_text_expr(build, "beforeBuildCommand", where + ": build") + ";\n";
  body += "  c.build.before_bundle_command = " + optional_text_expr(build, "beforeBundleCommand", where + ": build") + ";\n";
  const json icons = member(bundle, "icons", json::array());
  if (!icons.is_array()) throw GenError(where + ": \"bundle.icons\" must be a list");
  for (const auto& icon : icons) {
    if (!icon.is_string()) throw GenError(where + ": \"bundle.icons\" must be a list of texts");
    body += "  c.bundle.icons.emplace_back(" + string_expr(icon.get<std::string>()) + ");\n";
  }

  const json plugins = member(config, "plugins", json::object());
  if (!plugins.is_object()) throw GenError(where + ": \"plugins\" must be an object");
  for (const auto& [name, value] : plugins.items()) {
    body += "  c.plugins.emplace(" + string_expr(name) + ", nlohmann::json::parse(" + string_view_expr(value.dump()) + "));\n";
  }
  body += "  return c;\n}\n";
  return body;
}

std::string package_function(const json& config, const std::string& where) {
  const json package = member(config, "package", json::object());
  only_keys(package, {"name", "description", "authors"}, where + ": package");
  const std::string version = required_text(config, "version", where);
  if (!quibrel::SemanticVersion::parse(version).ok()) {
    throw GenError(where + ": \"version\" is not a semantic version: " + version);
  }
  const auto text_or_empty = [&](const char* key) {
    const json v = member(package, key, "");
    if (!v.is_string()) throw GenError(where + ": \"package." + key + "\" must be a text");
    return string_view_expr(v.get<std::string>());
  };
  return "const PackageData& package() noexcept {\n  static constexpr PackageData data{" + string_view_expr(version) +
         ", " + text_or_empty("authors") + ", " + text_or_empty("description") + ", " + text_or_empty("name") +
         "};\n  return data;\n}\n";
}

std::string grants_expr(std::string& decls, const std::string& name, const std::vector<GenGrant>& grants) {
  std::vector<std::string> elements;
  for (std::size_t i = 0; i < grants.size(); ++i) {
    const auto& g = grants[i];
    const std::string n = name + "_" + std::to_string(i);
    elements.push_back(std::string("GrantData{CommandGrant::OriginKind::") + (g.local ? "local" : "remote") + ", " +
                       views(decls, n + "_urls", g.remote_urls) + ", " + views(decls, n + "_windows", g.windows) + ", " +
                       views(decls, n + "_webviews", g.webviews) + "}");
  }
  return span_of(decls, "GrantData", name, elements);
}

std::string table_function(std::string& decls, const std::string& fn, const std::string& prefix,
                           const std::map<std::string, std::vector<GenGrant>>& table) {
  std::vector<std::string> entries;
  std::size_t i = 0;
  for (const auto& [key, grants] : table) {
    entries.push_back("CommandGrantsData{" + string_view_expr(key) + ", " +
                      grants_expr(decls, prefix + std::to_string(i++), grants) + "}");
  }
  const std::string span = span_of(decls, "CommandGrantsData", prefix + "entries", entries);
  return "std::span<const CommandGrantsData> " + fn + "() noexcept { return " + span + "; }\n";
}

std::string generate(const Arguments& args) {
  const json config = read_json(args.configuration);
  const std::string where = args.configuration.string();
  std::string decls;
  std::string out = "// Generated by quibrel-context-gen from the setup's documents and page files.\n"
                    "// Do not edit: change the inputs and build again.\n\n";

  if (args.window_only) {
    const json windows = windows_of(config, where);
    const json window = windows.empty() ? json::object() : windows[0];
    out += "#include <array>\n#include <cstdint>\n#include <optional>\n\n#include \"context/window_definition.h\"\n\n";
    return out + window_function(*args.window_only, window, where + ": app.windows[0]");
  }

  out += "#include <array>\n#include <cstdint>\n#include <optional>\n#include <span>\n#include <string_view>\n\n"
         "#include \"context/compiled_data.h\"\n\n"
         "namespace quibrel::compiled {\nnamespace {\n\n";
  std::string functions = configuration_function(config, where, decls) + "\n" + package_function(config, where) + "\n";

  // Page files, from the page folder relative to the document.
  const json build = member(config, "build", json::object());
  std::vector<std::string> order;
  const json page_order = member(build, "pageOrder", json::array());
  if (!page_order.is_array()) throw GenError(where + ": \"build.pageOrder\" must be a list");
  for (const auto& name : page_order) {
    if (!name.is_string()) throw GenError(where + ": \"build.pageOrder\" must be a list of texts");
    order.push_back(name.get<std::string>());
  }
  const fs::path folder = args.configuration.parent_path() / member(build, "pageFolder", "ui").get<std::string>();
  const auto pages = read_page_files(folder, order, where);
  std::vector<std::string> assets, global_hashes, page_hashes;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto& p = pages[i];
    const std::string name = "kPage" + std::to_string(i);
    decls += "// " + p.key + ": " + std::to_string(p.content.size()) + " bytes, stored in " +
             std::to_string(p.stream.size()) + "\nconstexpr std::uint8_t " + name + "[] = {" + byte_list(p.stream) + "};\n";
    assets.push_back("EmbeddedAsset{" + string_view_expr(p.key) + ", " + name + "}");
    if (p.key.ends_with(".js")) {
      global_hashes.push_back("CspScriptHash{CspScriptHash::Kind::script, " + string_view_expr(csp_sha256_source(p.content)) + "}");
    }
    if (p.key.ends_with(".html")) {
      const auto inline_parts = inline_content(p.content);
      std::vector<std::string> hashes;
      for (const auto& s : inline_parts.scripts) {
        hashes.push_back("CspScriptHash{CspScriptHash::Kind::script, " +
                         string_view_expr(csp_sha256_source(std::vector<std::uint8_t>(s.begin(), s.end()))) + "}");
      }
      for (const auto& s : inline_parts.styles) {
        hashes.push_back("CspScriptHash{CspScriptHash::Kind::style, " +
                         string_view_expr(csp_sha256_source(std::vector<std::uint8_t>(s.begin(), s.end()))) + "}");
      }
      page_hashes.push_back("PageCspHashes{" + string_view_expr(p.key) + ", " +
                            span_of(decls, "CspScriptHash", name + "Hashes", hashes) + "}");
    }
  }
  const std::string assets_span = span_of(decls, "EmbeddedAsset", "kAssets", assets);
  const std::string global_span = span_of(decls, "CspScriptHash", "kGlobalHashes", global_hashes);
  const std::string page_span = span_of(decls, "PageCspHashes", "kPageHashes", page_hashes);
  functions += "std::span<const EmbeddedAsset> assets() noexcept { return " + assets_span + "; }\n";
  functions += "std::span<const CspScriptHash> global_hashes() noexcept { return " + global_span + "; }\n";
  functions += "std::span<const PageCspHashes> page_hashes() noexcept { return " + page_span + "; }\n\n";

  // The scripts put into every page: the bridge script, when there is one.
  std::vector<std::string> scripts;
  if (args.bridge_script) scripts.push_back(string_view_expr(read_input_file(*args.bridge_script)));
  functions += "std::span<const std::string_view> global_scripts() noexcept { return " +
               span_of(decls, "std::string_view", "kGlobalScripts", scripts) + "; }\n\n";

  // The permission catalogue and the tables resolved from the capability.
  const auto catalogue = build_catalogue(read_json(args.shell_permissions), args.shell_permissions.string());
  std::vector<std::string> manifests;
  std::size_t mi = 0;
  for (const auto& [key, manifest] : catalogue) {
    const std::string m = "kManifest" + std::to_string(mi++);
    std::vector<std::string> permissions;
    std::size_t pi = 0;
    for (const auto& [id, p] : manifest.permissions) {
      const std::string n = m + "_" + std::to_string(pi++);
      permissions.push_back("PermissionData{" + string_view_expr(id) + ", " + views(decls, n + "_allow", p.allowed) + ", " +
                            views(decls, n + "_deny", p.denied) + "}");
    }
    manifests.push_back("ManifestData{" + string_view_expr(key) + ", " + string_view_expr("default") + ", " + string_view_expr("") + ", " +
                        views(decls, m + "_default", manifest.default_members) + ", " +
                        span_of(decls, "PermissionData", m + "_permissions", permissions) + "}");
  }
  functions += "std::span<const ManifestData> manifests() noexcept { return " +
               span_of(decls, "ManifestData", "kManifests", manifests) + "; }\n";
  const auto tables = resolve_capability(read_json(args.capability), catalogue, args.capability.string());
  functions += table_function(decls, "allowed_commands", "kAllowed", tables.allowed);
  functions += table_function(decls, "denied_commands", "kDenied", tables.denied);

  return out + decls + "\n}  // namespace\n\n" + functions + "\n}  // namespace quibrel::compiled\n";
}

}  // namespace
}  // namespace context_gen

int main(int argc, char** argv) {
  try {
    const auto args = context_gen::parse_arguments(argc, argv);
    const std::string source = context_gen::generate(args);
    const fs::path temporary = args.output.string() + ".tmp";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << source;
      if (!out.flush()) throw context_gen::GenError(temporary.string() + ": cannot be written");
    }
    fs::rename(temporary, args.output);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "quibrel-context-gen: " << e.what() << '\n';
    return 1;
  }
}
