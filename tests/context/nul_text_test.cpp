// Linked with a context generated from fixtures/nul-texts: every kind of text
// the generator emits holds a U+0000 there, and must come through whole.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "context/application_context.h"

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// The context is built from the compiled asset table with an empty second argument, and every text
// below is then compared as a string_view, so a NUL in the middle takes part in the comparison
// instead of ending it.
TEST(CompiledTexts, KeepTheirLengthPastANul) {
  const quibrel::ApplicationContext context = quibrel::build_app_context(quibrel::compiled_asset_table(), {});
  const auto& config = context.config;
  ASSERT_EQ(config.app.windows.size(), 1u);
  const auto& window = config.app.windows[0];
  // Every optional and container that the cases dereference or index must be present; ASSERT ends
  // the test here so the later *, ->, [0] and begin() never touch an empty value.
  ASSERT_TRUE(window.userAgent && window.windowEffects && window.windowEffects->state &&
              window.windowEffects->effects.size() == 1 && config.app.tray_icon && config.build.dev_server_url &&
              config.build.before_build_command && config.bundle.icons.size() == 1 &&
              config.app.security.headers.size() == 1 && config.plugins.size() == 1);

  struct Case {
    const char* what;
    std::string_view got;
    std::string_view expected;
  };
  // Each expected value uses the sv suffix so its length counts the NUL: "Nul\0Name"sv is eight
  // characters, while a plain literal turned into a view would stop at the NUL and be only "Nul",
  // letting a cut text pass.
  const Case cases[] = {
      {"product name", config.identity.product_name, "Nul\0Name"sv},
      {"identifier", config.identity.identifier, "com.example.nul\0id"sv},
      {"package name", context.package.package_name, "nul\0package"sv},
      {"package description", context.package.description, "d\0escription"sv},
      {"package authors", context.package.authors, "a\0uthors"sv},
      {"window label", window.label, "ma\0in"sv},
      {"window page", window.url.value, "page\0.html"sv},
      {"window title", window.title, "T\0itle"sv},
      {"user agent", *window.userAgent, "agent\0"sv},
      {"window effect", window.windowEffects->effects[0], "e\0ffect"sv},
      {"window effect state", *window.windowEffects->state, "s\0tate"sv},
      {"content security policy", config.app.security.content_security_policy, "default-src\0 'self'"sv},
      {"header name", config.app.security.headers.begin()->first, "X-Nul\0"sv},
      {"header value", config.app.security.headers.begin()->second, "v\0alue"sv},
      {"tray icon", config.app.tray_icon->icon_path, "tray\0.png"sv},
      {"development server", *config.build.dev_server_url, "http://dev\0"sv},
      {"build command", *config.build.before_build_command, "make\0"sv},
      {"bundle icon", config.bundle.icons[0], "icon\0.ico"sv},
      {"plugin name", config.plugins.begin()->first, "plugin\0"sv},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  // The plugin's settings are compared as JSON; the s suffix keeps "v\0" two characters long.
  EXPECT_EQ(config.plugins.begin()->second, (nlohmann::json{{"key", "v\0"s}}));

  // The grant's window pattern is the whole label, not the text before its NUL.
  const auto call = [&](std::string label) {
    // The same label is sent as both webview and window label, from the local origin, and only
    // ok() is kept.
    return quibrel::check_command(context.access_policy,
                                  quibrel::CommandCall{"plugin:window|close", label, label,
                                                       quibrel::CallOrigin::local_origin()})
        .ok();
  };
  EXPECT_TRUE(call("ma\0in"s));
  // "ma" is what a copy stopped at the NUL would leave, so its refusal shows the window pattern
  // was not cut.
  EXPECT_FALSE(call("ma"));
}

}  // namespace
