/*
 * Builds GTK windows that each hold one WebKit webview, which may only show pages of the local
 * scheme, served from the app's embedded assets. WebviewWindowBuilder::from_config checks a
 * definition and keeps a copy of it. build() then creates a web context with its own data manager,
 * a WindowCore, the webview with its content manager and settings, and the toplevel. It registers
 * the core in the app's windows map under its label and loads the page. Signal handlers reach the
 * core through heap WindowTarget records whose weak references let them bail out once the core is
 * freed; the destroy handler clears the core's widget pointers, which Window's methods check, and
 * removes the label.
 */
#include "shell/asset_scheme.h"
#include "shell/gtk_internal.h"
#include "shell/painting.h"

#include <cmath>
#include <utility>

namespace quibrel::shell {

namespace detail {

// Drops the reference to the web context that build() hands to the core when it creates the
// window.
WindowCore::~WindowCore() {
  if (web_context != nullptr) g_object_unref(web_context);
}

// Each connection gets its own heap WindowTarget, and the closure's destroy notify deletes it when
// the handler goes away. Because the reference inside is weak, a handler that runs after the core
// has been freed can find that out and stop.
void connect_for_window(gpointer instance, const char* signal, GCallback handler,
                        const std::shared_ptr<WindowCore>& window) {
  g_signal_connect_data(instance, signal, handler, new WindowTarget{window},
                        [](gpointer data, GClosure*) { delete static_cast<WindowTarget*>(data); },
                        GConnectFlags{});
}

namespace {

// Must equal the detail in the "script-message-with-reply-received::quibrelInvoke" signal name
// that new_content_manager connects to.
constexpr char kMessageChannel[] = "quibrelInvoke";

// Data for the scheme handler. The reference is weak so that the registration does not keep the
// app core alive; a request made after the app is gone finds no assets and gets a 404.
struct SchemeTarget {
  std::weak_ptr<AppCore> app;
};


// Serves one request of the local origin from the embedded page files.
void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* target = static_cast<SchemeTarget*>(data);
  auto app = target->app.lock();
  AppCore* raw = app.get();
  guarded(raw, [&] {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<std::vector<std::uint8_t>> bytes;
    // A null URI is treated as empty. The key is absent for any URI that asset_key_for_uri does
    // not map, and that also ends in the 404 below.
    const std::optional<std::string> key = asset_key_for_uri(uri != nullptr ? uri : "");
    if (app && key && app->context.assets) bytes = app->context.assets->get(*key);

    // No app, no key, no asset store or no such asset: the request gets an empty text/plain 404.
    if (!bytes) {
      GInputStream* empty = g_memory_input_stream_new();
      WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(empty, 0);
      webkit_uri_scheme_response_set_status(response, 404, "Not Found");
      webkit_uri_scheme_response_set_content_type(response, "text/plain");
      webkit_uri_scheme_request_finish_with_response(request, response);
      g_object_unref(response);
      g_object_unref(empty);
      return;
    }

    const std::string type = media_type_for_key(*key);
    // The length is taken before the vector is moved out of the optional.
    const auto length = static_cast<gint64>(bytes->size());
    // The bytes move to a heap vector that the GBytes owns. Its free function deletes the vector
    // when the last reference to the bytes drops, so the stream can still read the body after this
    // function returns.
    auto* owned = new std::vector<std::uint8_t>(std::move(*bytes));
    GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
                                              owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    // The stream made from the bytes holds its own reference, so this one can go.
    g_bytes_unref(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, type.c_str());

    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The headers replace what the response says of itself: name the type here too.
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    const auto& security = app->context.config.app.security;
    // rfind at position 0 is a prefix test, so "text/html; charset=utf-8" also gets the policy. An
    // empty configured policy means that no Content-Security-Policy header is sent.
    if (type.rfind("text/html", 0) == 0 && !security.content_security_policy.empty()) {
      std::string policy = security.content_security_policy;
      if (!security.csp_modification_disabled) {
        // Unless modification is disabled, the policy is completed with the hashes that the asset
        // store records for this key.
        policy = complete_policy(policy, app->context.assets->hashes_for(*key));
      }
      soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    }
    // The configured extra headers come after the shell's own headers, for every asset type.
    for (const auto& [name, value] : security.headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  });
}

// Only the local origin may be shown; every other navigation and every new
// window is refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  // TRUE means the decision was made here. FALSE leaves every other kind of decision to WebKit's
  // default handling.
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      const char* uri = webkit_uri_request_get_uri(request);
      // A navigation with no URI is refused just like one to a foreign origin.
      if (uri != nullptr && is_local_uri(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// The handler gets the raw core pointer. It records single and double primary presses, with root
// coordinates rounded to whole pixels (100.6 becomes 101).
gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* window = static_cast<WindowCore*>(data);
  if (event->button == GDK_BUTTON_PRIMARY &&
      (event->type == GDK_BUTTON_PRESS || event->type == GDK_2BUTTON_PRESS)) {
    window->primary_held = true;
    window->press_button = static_cast<gint>(event->button);
    window->press_x_root = static_cast<gint>(std::lround(event->x_root));
    window->press_y_root = static_cast<gint>(std::lround(event->y_root));
    window->press_time = event->time;
  }
  return FALSE;  // the page gets the press too
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* window = static_cast<WindowCore*>(data);
  // Every primary release clears the flag, including one whose press was not recorded.
  if (event->button == GDK_BUTTON_PRIMARY) window->primary_held = false;
  return FALSE;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* target = static_cast<WindowTarget*>(data);
  auto window = target->window.lock();
  // Returning TRUE after an error reply tells WebKit that the reply has been given.
  if (!window) {
    webkit_script_message_reply_return_error_message(reply, "window closed");
    return TRUE;
  }
  auto app = window->app.lock();
  // TRUE in every case: the reply object goes to handle_page_message, which answers it.
  guarded(app.get(), [&] { handle_page_message(window, value, reply); });
  return TRUE;
}

// The pointers are cleared first, so that Window's close, minimize and toggle_maximize do nothing
// on a destroyed widget.
void on_destroy(GtkWidget*, gpointer data) {
  auto* target = static_cast<WindowTarget*>(data);
  auto window = target->window.lock();
  if (!window) return;
  window->window = nullptr;
  window->webview = nullptr;
  auto app = window->app.lock();
  if (!app) return;
  guarded(app.get(), [&] {
    // The core is removed by its label, so a later build may reuse that label.
    app->windows.erase(window->label);
    // The last window closed ends the application normally.
    if (app->windows.empty()) app->quit(0);
  });
}

// The webview's storage: in the given folder (the cache below it), else in
// memory only. The caller owns the result.
WebKitWebsiteDataManager* new_data_manager(const std::optional<std::string>& folder) {
  // Without a folder, storage lives in memory only. With a folder such as "/data/app", the cache
  // goes to "/data/app/cache".
  if (!folder) return webkit_website_data_manager_new_ephemeral();
  const std::string cache = *folder + "/cache";
  return webkit_website_data_manager_new("base-data-directory", folder->c_str(), "base-cache-directory",
                                         cache.c_str(), nullptr);
}

// The local origin, served from the embedded page files and counted as secure.
void serve_local_origin(WebKitWebContext* web_context, const std::shared_ptr<AppCore>& app) {
  // build() gives each window its own web context, so the scheme is registered once per window.
  // Each registration gets its own SchemeTarget, which the destroy notify deletes.
  const std::string scheme(kLocalScheme);
  webkit_web_context_register_uri_scheme(
      web_context, scheme.c_str(), serve_request, new SchemeTarget{app},
      [](gpointer data) { delete static_cast<SchemeTarget*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

// The context's scripts, put into every page, and the page-call channel.
// Without the global bridge, both live in a script world of their own: the
// page's scripts see neither the bridge object nor the channel, while the
// shell's handling of drag regions (which sees the same document) goes on.
// The caller owns the result.
WebKitUserContentManager* new_content_manager(const AppCore& app, const std::shared_ptr<WindowCore>& window) {
  // A null world means the page's own default world, which is where everything goes when the
  // global bridge is on.
  const char* world = app.context.config.app.global_bridge ? nullptr : kShellScriptWorld;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (std::string_view source : app.context.global_scripts) {
    const std::string text(source);
    WebKitUserScript* script =
        world == nullptr ? webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
                         : webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                                            nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  // The handler is registered in the same world as the scripts, so that only scripts of that world
  // can post to the channel.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageChannel, world);
  connect_for_window(content, "script-message-with-reply-received::quibrelInvoke", G_CALLBACK(on_script_message),
                     window);
  return content;
}

// The caller owns the result.
WebKitSettings* new_settings(const WindowDefinition& def) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, def.javascriptDisabled ? FALSE : TRUE);
  webkit_settings_set_enable_developer_extras(settings, def.devtools.value_or(false) ? TRUE : FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (def.userAgent) webkit_settings_set_user_agent(settings, def.userAgent->c_str());
  if (paint_on_cpu()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return settings;
}

// The window's webview on its web context, with the shell's scripts and
// settings, held to the local origin and watching the primary button.
WebKitWebView* new_webview(const AppCore& app, const std::shared_ptr<WindowCore>& window,
                           const WindowDefinition& def) {
  WebKitUserContentManager* content = new_content_manager(app, window);
  WebKitSettings* settings = new_settings(def);
  auto* webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", window->web_context,
                                               "user-content-manager", content, "settings", settings,
                                               nullptr));
  // The webview now holds the settings and the content manager as construction properties, so the
  // local references are dropped.
  g_object_unref(settings);
  g_object_unref(content);
  window->webview = webview;

  g_signal_connect(webview, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  // Unlike the destroy handler, these get the raw core pointer with no weak reference, so the core
  // must outlive the webview's signals.
  g_signal_connect(webview, "button-press-event", G_CALLBACK(on_button_press), window.get());
  g_signal_connect(webview, "button-release-event", G_CALLBACK(on_button_release), window.get());
  return webview;
}

// Rounds halves away from zero: 799.5 becomes 800, and -0.5 becomes -1.
gint logical_pixels(double value) { return static_cast<gint>(std::lround(value)); }

void set_size_limits(GtkWindow* window, const WindowDefinition& def) {
  // With no limit given, no hints are set at all.
  if (!def.minWidth && !def.minHeight && !def.maxWidth && !def.maxHeight) return;
  GdkGeometry geometry{};
  int hints = 0;
  // A missing minimum on one axis becomes 0. For example, minWidth 400 alone gives a minimum of
  // 400×0.
  if (def.minWidth || def.minHeight) {
    geometry.min_width = logical_pixels(def.minWidth.value_or(0));
    geometry.min_height = logical_pixels(def.minHeight.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  // A missing maximum on one axis becomes G_MAXINT, so maxHeight 600 alone gives a maximum of
  // G_MAXINT×600.
  if (def.maxWidth || def.maxHeight) {
    geometry.max_width = logical_pixels(def.maxWidth.value_or(G_MAXINT));
    geometry.max_height = logical_pixels(def.maxHeight.value_or(G_MAXINT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

// Title, size, flags and place of the window as the definition gives them.
void apply_window_settings(GtkWindow* window, GtkWidget* webview, const WindowDefinition& def) {
  gtk_window_set_title(window, def.title.c_str());
  // GTK sizes are logical pixels: the monitor's scale applies on its own.
  gtk_window_set_default_size(window, logical_pixels(def.width), logical_pixels(def.height));
  // For a fixed-size window, the webview's size request pins the content at width×height.
  if (!def.resizable) gtk_widget_set_size_request(webview, logical_pixels(def.width), logical_pixels(def.height));
  gtk_window_set_resizable(window, def.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(window, def.decorations ? TRUE : FALSE);
  gtk_window_set_deletable(window, def.closable ? TRUE : FALSE);
  gtk_window_set_keep_above(window, def.alwaysOnTop ? TRUE : FALSE);
  gtk_window_set_keep_below(window, def.alwaysOnBottom ? TRUE : FALSE);
  gtk_window_set_skip_taskbar_hint(window, def.skipTaskbar ? TRUE : FALSE);
  gtk_window_set_accept_focus(window, def.focusable ? TRUE : FALSE);
  gtk_window_set_focus_on_map(window, def.focus ? TRUE : FALSE);
  // Centering wins over a position. A position is only used when both x and y are set.
  if (def.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  } else if (def.x && def.y) {
    gtk_window_move(window, logical_pixels(*def.x), logical_pixels(*def.y));
  }
  set_size_limits(window, def);
}

// The context's default icon, when it has one whose pixels fill its size.
void set_window_icon(GtkWindow* window, const std::optional<RgbaImage>& icon) {
  // The pixels must be exactly width×height×4 bytes, one RGBA quad per pixel: a 32×32 icon needs
  // 4096 bytes. Anything else is silently skipped.
  if (!icon || icon->width == 0 || icon->height == 0 ||
      icon->pixels.size() != static_cast<std::size_t>(icon->width) * icon->height * 4) {
    return;
  }
  GBytes* pixels = g_bytes_new(icon->pixels.data(), icon->pixels.size());
  // Eight-bit RGBA with alpha and rows packed with no padding, so the rowstride is width×4.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                                static_cast<int>(icon->height), static_cast<int>(icon->width * 4));
  // The pixbuf holds its own reference to the bytes.
  g_bytes_unref(pixels);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

void show_window(GtkWindow* window, WebKitWebView* webview, const WindowDefinition& def) {
  // Maximize and fullscreen are requested before the window is shown.
  if (def.maximized) gtk_window_maximize(window);
  if (def.fullscreen) gtk_window_fullscreen(window);
  if (def.visible) {
    gtk_widget_show_all(GTK_WIDGET(window));
    if (def.focus) gtk_window_present(window);
  } else {
    // A hidden window still has its webview shown, so that showing the toplevel later reveals a
    // loaded page.
    gtk_widget_show(GTK_WIDGET(webview));
  }
}

}  // namespace
}  // namespace detail

Window::Window(std::shared_ptr<detail::WindowCore> core) : core_(std::move(core)) {}

void Window::close() const {
  // The pointer is null once the window has been destroyed, which makes the call a no-op.
  if (core_->window != nullptr) gtk_window_close(core_->window);
}

void Window::minimize() const {
  if (core_->window != nullptr) gtk_window_iconify(core_->window);
}

void Window::toggle_maximize() const {
  // maximizable is copied from the definition in build().
  if (core_->window == nullptr || !core_->maximizable) return;
  if (gtk_window_is_maximized(core_->window)) {
    gtk_window_unmaximize(core_->window);
  } else {
    gtk_window_maximize(core_->window);
  }
}

// Everything build() needs: the app core, a copy of the definition and the data folder. The folder
// starts as the definition's own and may be replaced by data_directory().
struct WebviewWindowBuilder::Impl {
  std::shared_ptr<detail::AppCore> app;
  WindowDefinition definition;
  std::optional<std::string> data_directory;
};

WebviewWindowBuilder::WebviewWindowBuilder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WebviewWindowBuilder::WebviewWindowBuilder(WebviewWindowBuilder&&) noexcept = default;
WebviewWindowBuilder& WebviewWindowBuilder::operator=(WebviewWindowBuilder&&) noexcept = default;
WebviewWindowBuilder::~WebviewWindowBuilder() = default;

ShellResult<WebviewWindowBuilder> WebviewWindowBuilder::from_config(const AppHandle& app,
                                                                    const WindowDefinition& definition) {
  // The label is the key of the app's windows map, so it must be non-empty and unused.
  if (definition.label.empty()) return ShellError{ShellError::Kind::Window, "a window needs a label"};
  if (app.core()->windows.count(definition.label) != 0) {
    return ShellError{ShellError::Kind::Window, "a window labelled \"" + definition.label + "\" exists already"};
  }
  // Only URLs of the app kind are accepted; the policy handler would refuse any other origin
  // anyway.
  if (definition.url.kind != WindowUrl::Kind::app) {
    return ShellError{ShellError::Kind::Webview,
                      "only pages of the local origin can be shown, not " + definition.url.value};
  }
  auto impl = std::make_unique<Impl>();
  impl->app = app.core();
  impl->definition = definition;
  if (definition.dataDirectory) impl->data_directory = *definition.dataDirectory;
  return WebviewWindowBuilder(std::move(impl));
}

WebviewWindowBuilder& WebviewWindowBuilder::data_directory(std::string path) {
  impl_->data_directory = std::move(path);
  return *this;
}

ShellResult<Window> WebviewWindowBuilder::build() && {
  auto& app = impl_->app;
  const WindowDefinition& def = impl_->definition;
  // Checked again, because another window may have taken the label between from_config and build.
  if (app->windows.count(def.label) != 0) {
    return ShellError{ShellError::Kind::Window, "a window labelled \"" + def.label + "\" exists already"};
  }

  // Each window gets its own data manager and web context. The manager reference is dropped once
  // the context has been created with it.
  WebKitWebsiteDataManager* data_manager = detail::new_data_manager(impl_->data_directory);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  detail::serve_local_origin(web_context, app);

  auto window = std::make_shared<detail::WindowCore>();
  window->label = def.label;
  window->maximizable = def.maximizable;
  window->web_context = web_context;
  window->app = app;
  // The page URL is kept on the core as well as being loaded below.
  window->page_url = local_url(def.url.value);
  // The webview must come after the core fields are set, since its handlers and content manager
  // are tied to this core.
  WebKitWebView* webview = detail::new_webview(*app, window, def);
  detail::watch_page_process(window);

  GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window->window = GTK_WINDOW(toplevel);
  detail::apply_window_settings(window->window, GTK_WIDGET(webview), def);
  detail::set_window_icon(window->window, app->context.default_window_icon);
  gtk_container_add(GTK_CONTAINER(toplevel), GTK_WIDGET(webview));
  // Connected through a WindowTarget, so a destroy that comes after the core is freed does
  // nothing.
  detail::connect_for_window(toplevel, "destroy", G_CALLBACK(detail::on_destroy), window);

  // The window is registered before the page starts loading.
  app->windows.emplace(def.label, window);
  webkit_web_view_load_uri(webview, window->page_url.c_str());
  // Shown last, after title, size, limits, icon and content are all in place.
  detail::show_window(window->window, webview, def);
  return Window(std::move(window));
}

}  // namespace quibrel::shell
