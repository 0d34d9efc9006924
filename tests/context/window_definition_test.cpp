/*
 * Compares WindowDefinition records setting by setting. differing_settings names each of the 63
 * settings where two records are unequal, in the order of its calls. One test checks that the
 * generator's window for a document naming no setting equals a default-built record; the other
 * that the compiled window departs from the defaults in exactly eight named settings.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "context/application_context.h"

// Emitted by the generator from a document that names no window setting.
quibrel::WindowDefinition empty_document_window();

namespace {

using quibrel::WindowDefinition;

// The names of the settings in which two definitions differ.
std::vector<std::string> differing_settings(const WindowDefinition& a, const WindowDefinition& b) {
  std::vector<std::string> names;
// Only operator== is needed, through !(==), and #field turns the member name into the text
// returned. A setting missing from these calls is never compared.
#define QUIBREL_COMPARE(field) \
  if (!(a.field == b.field)) names.emplace_back(#field)
  QUIBREL_COMPARE(label); QUIBREL_COMPARE(create); QUIBREL_COMPARE(url); QUIBREL_COMPARE(userAgent);
  QUIBREL_COMPARE(dragDropEnabled); QUIBREL_COMPARE(center); QUIBREL_COMPARE(x); QUIBREL_COMPARE(y);
  QUIBREL_COMPARE(width); QUIBREL_COMPARE(height); QUIBREL_COMPARE(minWidth); QUIBREL_COMPARE(minHeight);
  QUIBREL_COMPARE(maxWidth); QUIBREL_COMPARE(maxHeight); QUIBREL_COMPARE(preventOverflow);
  QUIBREL_COMPARE(resizable); QUIBREL_COMPARE(maximizable); QUIBREL_COMPARE(minimizable);
  QUIBREL_COMPARE(closable); QUIBREL_COMPARE(title); QUIBREL_COMPARE(fullscreen); QUIBREL_COMPARE(focus);
  QUIBREL_COMPARE(focusable); QUIBREL_COMPARE(transparent); QUIBREL_COMPARE(maximized);
  QUIBREL_COMPARE(visible); QUIBREL_COMPARE(decorations); QUIBREL_COMPARE(alwaysOnBottom);
  QUIBREL_COMPARE(alwaysOnTop); QUIBREL_COMPARE(visibleOnAllWorkspaces); QUIBREL_COMPARE(contentProtected);
  QUIBREL_COMPARE(skipTaskbar); QUIBREL_COMPARE(windowClassname); QUIBREL_COMPARE(noRedirectionBitmap);
  QUIBREL_COMPARE(theme); QUIBREL_COMPARE(titleBarStyle); QUIBREL_COMPARE(trafficLightPosition);
  QUIBREL_COMPARE(hiddenTitle); QUIBREL_COMPARE(acceptFirstMouse); QUIBREL_COMPARE(tabbingIdentifier);
  QUIBREL_COMPARE(additionalBrowserArgs); QUIBREL_COMPARE(shadow); QUIBREL_COMPARE(windowEffects);
  QUIBREL_COMPARE(incognito); QUIBREL_COMPARE(parent); QUIBREL_COMPARE(proxyUrl);
  QUIBREL_COMPARE(zoomHotkeysEnabled); QUIBREL_COMPARE(browserExtensionsEnabled);
  QUIBREL_COMPARE(useHttpsScheme); QUIBREL_COMPARE(devtools); QUIBREL_COMPARE(backgroundColor);
  QUIBREL_COMPARE(backgroundThrottling); QUIBREL_COMPARE(javascriptDisabled);
  QUIBREL_COMPARE(allowLinkPreview); QUIBREL_COMPARE(disableInputAccessoryView);
  QUIBREL_COMPARE(dataDirectory); QUIBREL_COMPARE(dataStoreIdentifier); QUIBREL_COMPARE(scrollBarStyle);
  QUIBREL_COMPARE(limitNavigationsToAppBoundDomains); QUIBREL_COMPARE(activityName);
  QUIBREL_COMPARE(createdByActivityName); QUIBREL_COMPARE(requestedBySceneIdentifier);
  QUIBREL_COMPARE(generalAutofillEnabled);
#undef QUIBREL_COMPARE
  return names;
}

TEST(WindowDefinition, DocumentNamingNoSettingGivesTheDefaults) {
  // Declared at global scope and defined by the generated code this test is linked with.
  const WindowDefinition w = empty_document_window();
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url.kind, quibrel::WindowUrl::Kind::app);
  EXPECT_EQ(w.url.value, "index.html");
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(w.height, 600);
  EXPECT_TRUE(w.resizable);
  EXPECT_TRUE(w.maximizable);
  EXPECT_TRUE(w.decorations);
  EXPECT_FALSE(w.center);
  // The generator's defaults and the record's own agree on all 63 settings.
  EXPECT_EQ(differing_settings(w, WindowDefinition{}), std::vector<std::string>{});
}

TEST(WindowDefinition, CompiledWindowDiffersFromTheDefaultsInExactlyEightSettings) {
  const auto context = quibrel::build_app_context(quibrel::compiled_asset_table());
  ASSERT_EQ(context.config.app.windows.size(), 1u);
  const WindowDefinition& w = context.config.app.windows[0];
  // Names come back in the order of the calls in differing_settings, not in the order of the
  // differences.
  EXPECT_EQ(differing_settings(w, WindowDefinition{}),
            (std::vector<std::string>{"create", "center", "width", "height", "resizable", "maximizable",
                                      "title", "decorations"}));
  EXPECT_EQ(w.label, "main");
  EXPECT_FALSE(w.create);
  EXPECT_TRUE(w.center);
  EXPECT_EQ(w.width, 660);
  EXPECT_EQ(w.height, 440);
  EXPECT_FALSE(w.resizable);
  EXPECT_FALSE(w.maximizable);
  EXPECT_FALSE(w.decorations);
  EXPECT_EQ(w.title, "Quibrel Setup");
  EXPECT_EQ(w.url.value, "index.html");
  EXPECT_TRUE(w.minimizable);
  EXPECT_TRUE(w.closable);
  EXPECT_TRUE(w.shadow);
  EXPECT_FALSE(w.dataDirectory.has_value());
  EXPECT_FALSE(w.devtools.has_value());
  // Its own copy of the product name, not the identity's text.
  EXPECT_EQ(w.title, context.config.identity.product_name);
  // A view into the identity's text would share its data pointer; distinct pointers show the title
  // owns its own buffer, which equal contents alone would not prove.
  EXPECT_NE(w.title.data(), context.config.identity.product_name.data());
}

}  // namespace
