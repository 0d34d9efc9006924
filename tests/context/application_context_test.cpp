/*
 * Checks the context that build_app_context assembles from the compiled asset table. It covers the
 * configuration, the package information taken from it, the bridge scripts, the default window
 * icon and a private copy of the page files. Every test builds its own context. The icon test
 * passes a loader lambda, so the icon can be present or absent while everything else stays the
 * same. SemanticVersion::parse is checked against a table of accepted and rejected strings,
 * including the error text it reports.
 */
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "context/application_context.h"

namespace {

using quibrel::ApplicationContext;
using quibrel::build_app_context;
using quibrel::compiled_asset_table;
using quibrel::SemanticVersion;

// UTF-8 code points: bytes that do not continue a sequence.
std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  // A byte counts unless its top two bits are 10. In the pair 0xC3 0xA9, 0xC3 adds 1 and 0xA9 adds
  // 0, while plain ASCII counts one per byte.
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST(ApplicationContext, HoldsTheCompiledConfiguration) {
  const ApplicationContext context = build_app_context(compiled_asset_table());
  EXPECT_EQ(context.config.identity, (quibrel::Identity{"Quibrel Setup", "0.1.44", "com.quibrel.setup"}));
  EXPECT_EQ(context.config.app.windows.size(), 1u);
  EXPECT_TRUE(context.config.plugins.empty());
  EXPECT_EQ(context.config.app.security.content_security_policy,
            "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'");
  EXPECT_EQ(context.config.app.security.content_security_policy.size(), 71u);
  EXPECT_FALSE(context.config.app.security.csp_modification_disabled);
  EXPECT_TRUE(context.config.app.security.headers.empty());
  EXPECT_EQ(context.config.app.security.pattern, quibrel::BridgePattern::brownfield);
  EXPECT_FALSE(context.config.app.security.freeze_prototype);
  EXPECT_FALSE(context.config.app.tray_icon.has_value());
  EXPECT_TRUE(context.config.app.global_bridge);
  EXPECT_EQ(context.config.build.page_folder, "ui");
  EXPECT_FALSE(context.config.build.dev_server_url.has_value());
  EXPECT_EQ(context.config.bundle.icons, std::vector<std::string>{"../native/icons/icon.ico"});
}

TEST(ApplicationContext, PackageInformation) {
  const ApplicationContext context = build_app_context(compiled_asset_table());
  const auto& package = context.package;
  EXPECT_EQ(package.name, "Quibrel Setup");
  // The package name equals the product name but lives in a different buffer, so the package does
  // not point into the configuration's string.
  EXPECT_NE(package.name.data(), context.config.identity.product_name.data());
  // The version text "0.1.44" parses to major 0, minor 1 and patch 44, with no pre-release or
  // build identifiers.
  EXPECT_EQ(package.version, (SemanticVersion{0, 1, 44, {}, {}}));
  EXPECT_TRUE(package.version.pre_release.empty());
  EXPECT_TRUE(package.version.build.empty());
  EXPECT_EQ(package.authors, "");
  EXPECT_EQ(package.description, "Quibrel ilk kurulum penceresi (gömülü NSIS kurulumunu sessiz koşturur)");
  EXPECT_EQ(package.description.size(), 74u);
  // 74 bytes against 70 code points means the text holds four UTF-8 continuation bytes, kept
  // exactly as in the compiled string.
  EXPECT_EQ(code_points(package.description), 70u);
  EXPECT_EQ(package.package_name, "quibrel_setup");
  EXPECT_FALSE(context.app_icon.has_value());
}

TEST(ApplicationContext, GlobalScriptsAreExactlyTheBridgeScriptOfTheBuild) {
  const ApplicationContext context = build_app_context(compiled_asset_table());
#ifdef QUIBREL_BRIDGE_SCRIPT
  std::ifstream in(QUIBREL_BRIDGE_SCRIPT, std::ios::binary);
  std::ostringstream script;
  script << in.rdbuf();
  ASSERT_EQ(context.global_scripts.size(), 1u);
  EXPECT_EQ(context.global_scripts[0], script.str());
#else
  EXPECT_TRUE(context.global_scripts.empty());
#endif
}

TEST(ApplicationContext, DefaultWindowIconComesFromTheLoaderAndIsAbsentWhenItFails) {
  const quibrel::RgbaImage red{{255, 0, 0, 255}, 1, 1};
  // The second argument replaces the icon loader. The first context gets a 1 x 1 opaque red image,
  // and the second gets a loader that reports failure.
  const ApplicationContext with = build_app_context(compiled_asset_table(), [&] { return std::optional(red); });
  const ApplicationContext without =
      build_app_context(compiled_asset_table(), [] { return std::optional<quibrel::RgbaImage>(); });
  EXPECT_EQ(with.default_window_icon, red);
  EXPECT_FALSE(without.default_window_icon.has_value());
  // Nothing else depends on the icon.
  EXPECT_EQ(with.config.app.windows, without.config.app.windows);
  EXPECT_EQ(with.config.identity, without.config.identity);
  EXPECT_EQ(with.package.version, without.package.version);
  EXPECT_EQ(with.access_policy.allowed_commands.size(), without.access_policy.allowed_commands.size());
  EXPECT_EQ(with.assets->entries().size(), without.assets->entries().size());
}

TEST(ApplicationContext, PageFileTableIsACopyThatOutlivesTheCallers) {
  auto callers = std::make_unique<quibrel::EmbeddedAssetTable>(compiled_asset_table());
  const ApplicationContext context = build_app_context(*callers);
  const void* callers_address = callers.get();
  // The caller's table is destroyed before the checks, so everything below reads only what the
  // context holds.
  callers.reset();
  ASSERT_NE(context.assets, nullptr);
  // The context's table sits at a different address from the caller's, so it is a copy rather than
  // the same object.
  EXPECT_NE(static_cast<const void*>(context.assets.get()), callers_address);
  EXPECT_EQ(context.assets->entries().size(), 5u);
  EXPECT_TRUE(context.assets->get("/index.html").has_value());
}

struct VersionCase {
  const char* text;
  bool valid;
  SemanticVersion parsed;
};

TEST(SemanticVersion, ParsesByTheRulesOfSemanticVersioning) {
  // No numeric part or numeric pre-release identifier may have a leading zero, no identifier may
  // be empty, and the core must have exactly three parts with no prefix or trailing space.
  // 18446744073709551615 is the largest unsigned 64-bit value and is accepted;
  // 18446744073709551616 overflows and is rejected.
  const VersionCase cases[] = {
      {"0.1.44", true, {0, 1, 44, {}, {}}},
      {"1.0.0-alpha.1", true, {1, 0, 0, {"alpha", "1"}, {}}},
      {"1.0.0-0.3.7+build.5-x", true, {1, 0, 0, {"0", "3", "7"}, {"build", "5-x"}}},
      {"1.0.0+001", true, {1, 0, 0, {}, {"001"}}},
      {"18446744073709551615.0.0", true, {18446744073709551615u, 0, 0, {}, {}}},
      {"0.1", false, {}},
      {"0.1.44.0", false, {}},
      {"01.1.44", false, {}},
      {"v0.1.44", false, {}},
      {"0.1.44-", false, {}},
      {"0.1.44-01", false, {}},
      {"0.1.44-a..b", false, {}},
      {"0.1.44+", false, {}},
      {"0.1.44 ", false, {}},
      {"18446744073709551616.0.0", false, {}},
      {"", false, {}},
  };
  // A case passes only if validity matches. The parsed value is compared only when both sides
  // agree it is valid, and any rejection, expected or not, must report the input in quotes.
  for (const auto& c : cases) {
    const auto v = SemanticVersion::parse(c.text);
    EXPECT_EQ(v.ok(), c.valid) << c.text;
    if (v.ok() && c.valid) {
      EXPECT_EQ(v.value(), c.parsed) << c.text;
    }
    if (!v.ok()) {
      EXPECT_EQ(v.message().text, std::string("invalid semantic version \"") + c.text + "\"");
    }
  }
}

}  // namespace
