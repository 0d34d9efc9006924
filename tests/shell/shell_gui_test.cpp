// The shell in a real display, driven by a test page: the bridge, replies
// from the handler and from a worker thread, the permission check, the
// served files and their headers, the window's shape, and the fault road.
// One mode per run, since the shell ends the process: page, failing-hook,
// fault-in-handler, close, create-on (the shell creates the window itself),
// no-global-bridge.

#include "common/fault.h"
#include "context/application_context.h"
#include "shell/app.h"
#include "shell/gtk_internal.h"
#include "shell/invoke.h"
#include "shell/task_runtime.h"
#include "shell/window.h"
#include "tests/shell/page_stream.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using quibrel::ApplicationContext;
using quibrel::CommandGrant;
using quibrel::GlobPattern;
using quibrel::shell::AppHandle;
using quibrel::shell::InvokeCall;
using nlohmann::json;

// Taken during static initialisation, before main runs, so the time printed in judge spans the
// whole shell start-up until the page's first report.
const auto g_started = std::chrono::steady_clock::now();

// Reads the whole file in binary; testing the stream after the copy catches a file that could not
// be opened, and the fault ends the run.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) quibrel::raise_fault("cannot read " + path);
  return text.str();
}

// Kept for the whole run: the table refers to them.
std::vector<std::vector<std::uint8_t>> g_streams;
std::vector<quibrel::EmbeddedAsset> g_assets;
std::string g_bridge;
// The one script hash given to the asset table; judge expects it appended to script-src in the
// served page's policy.
const quibrel::CspScriptHash g_hash{quibrel::CspScriptHash::Kind::script, "'sha256-dGVzdA=='"};


// Set first thing in main, because test_context and the data folder in open_window both read it.
std::string g_mode;

// Builds the context from the test page's three files, compressed as the context stores them, plus
// the bridge script. It defines one main window whose shape judge later checks. It also grants
// five commands to the window labelled main.
ApplicationContext test_context() {
  static const char* const kKeys[] = {"/test.html", "/test.css", "/test.js"};
  g_streams.reserve(3);
  for (const char* key : kKeys) {
    g_streams.push_back(quibrel::test::page_stream(read_file(std::string(QUIBREL_TEST_PAGE_DIR) + key)));
    g_assets.push_back({key, g_streams.back()});
  }
  g_bridge = read_file(QUIBREL_BRIDGE_SCRIPT);

  ApplicationContext context;
  quibrel::WindowDefinition window;
  window.label = "main";
  // Only create-on has the shell make the window itself; every other mode opens it from the setup
  // hook.
  window.create = g_mode == "create-on";
  window.url.value = "test.html";
  window.width = 660;
  window.height = 440;
  window.center = true;
  window.resizable = false;
  window.maximizable = false;
  window.decorations = false;
  window.title = "Shell Test";
  context.config.app.windows.push_back(window);
  context.config.app.security.content_security_policy =
      "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'";
  context.config.app.global_bridge = g_mode != "no-global-bridge";
  context.assets = std::make_unique<quibrel::EmbeddedAssetTable>(
      std::span<const quibrel::EmbeddedAsset>(g_assets), std::span<const quibrel::CspScriptHash>(&g_hash, 1),
      std::span<const quibrel::PageCspHashes>());
  context.global_scripts.push_back(g_bridge);
  // plugin:app|version is granted but has no handler, so judge expects not found rather than a
  // refusal; maximize has no grant, so the policy refuses it.
  for (const char* key : {"plugin:window|close", "plugin:window|minimize", "plugin:window|start_dragging",
                          "plugin:window|internal_toggle_maximize", "plugin:app|version"}) {
    CommandGrant grant;
    grant.windows.push_back(GlobPattern::compile("main").value());
    context.access_policy.allowed_commands[key].push_back(std::move(grant));
  }
  return context;
}

// Errors from the builder come back as an outcome message, so the caller's setup hook fails
// through the Status road instead of faulting.
quibrel::Status open_window(AppHandle& app) {
  const auto& definition = app.context().config.app.windows.at(0);
  auto builder = quibrel::shell::WebviewWindowBuilder::from_config(app, definition);
  if (!builder.ok()) return quibrel::OutcomeMessage{builder.error().message};
  // A folder of the mode's own in the build tree, since the modes run side by
  // side: emptied when the run starts rather than when it ends, because the
  // engine's helper processes may still write there after this one has ended.
  struct DataFolder {
    std::string path = std::string(QUIBREL_TEST_DATA_ROOT "/") + g_mode;
    DataFolder() {
      std::error_code failed;
      std::filesystem::remove_all(path, failed);
      if (!failed) std::filesystem::create_directories(path, failed);
      if (failed) quibrel::raise_fault("no data folder for the webview: " + failed.message());
    }
  };
  // Static, so the folder is emptied and created only on the first call in a process.
  static const DataFolder data_folder;
  builder.value().data_directory(data_folder.path);
  auto window = std::move(builder.value()).build();
  if (!window.ok()) return quibrel::OutcomeMessage{window.error().message};
  return quibrel::success();
}

int g_failures = 0;

// Failures are counted rather than stopping the run, so one run prints every broken expectation
// and the exit code is chosen from the count afterwards.
void expect(bool ok, const std::string& what, const json& seen = nullptr) {
  if (!ok) {
    ++g_failures;
    std::cerr << "FAILED: " << what << (seen.is_null() ? "" : " (saw " + seen.dump() + ")") << "\n";
  }
}

void expect_answer(const json& results, const char* key, bool ok, const json& value) {
  // An absent key gives null, which fails the object check; the default for ok is the opposite of
  // the wanted flag, so an answer lacking ok never passes.
  const json& seen = results.value(key, json());
  expect(seen.is_object() && seen.value("ok", !ok) == ok && seen.value("value", json()) == value,
         std::string(key) + " answered " + (ok ? "with " : "rejecting ") + value.dump(), seen);
}

// Checks the page's report in three parts. The first is each call's answer and the page's sandbox
// probes. The second is the status, media type and policy of the served files. The third is the
// GTK window's size, frame, resizability, maximized state and title against the definition in
// test_context.
void judge(const AppHandle& app, const json& r) {
  const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_started);
  std::printf("shell start to the page's first report: %.0f ms\n", elapsed.count());

  expect_answer(r, "echo", true, json{{"a", json::array({1, "ç"})}});
  expect_answer(r, "echo_no_args", true, nullptr);
  expect_answer(r, "fail", false, "no");
  expect_answer(r, "worker", true, "quibrel-block");
  // The page's unknown call expects a decline by the handler to reach the page as not found,
  // naming the command.
  expect_answer(r, "unknown", false, "Command Echo not found");
  expect_answer(r, "maximize", false, "Command plugin:window|maximize not allowed by ACL");
  expect_answer(r, "toggle", true, nullptr);
  // Granted, but not a command this shell offers.
  expect_answer(r, "app_version", false, "Command plugin:app|version not found");
  expect(r.value("bridge_replaced", true) == false, "the bridge object cannot be replaced");
  expect(r.value("inline_ran", true) == false, "an inline script does not run");

  const json page = r.value("page", json());
  expect(page.value("status", 0) == 200, "the page is served", page);
  expect(page.value("type", "") == "text/html; charset=utf-8", "the page's media type", page);
  expect(page.value("policy", "") ==
             "default-src 'self'; script-src 'self' 'sha256-dGVzdA=='; style-src 'self'; img-src 'self'",
         "the page's policy carries the script hash", page);
  const json style = r.value("style", json());
  expect(style.value("type", "") == "text/css; charset=utf-8", "the style sheet's media type", style);
  // The style sheet's policy must be absent, so a policy is attached only to the page.
  expect(style.value("policy", json()).is_null(), "only the page carries the policy", style);
  const json missing = r.value("missing", json());
  expect(missing.value("status", 0) == 404, "a missing file is not found", missing);
  const json traversal = r.value("traversal", json());
  expect(traversal.value("status", 0) == 404, "an escaped parent segment is not served", traversal);

  auto window = app.get_window("main");
  expect(window.has_value(), "the window is registered as main");
  if (window) {
    GtkWindow* gtk = window->core()->window;
    gint width = 0, height = 0;
    gtk_window_get_size(gtk, &width, &height);
    expect(width == 660 && height == 440, "the window is 660 by 440", json{width, height});
    expect(!gtk_window_get_decorated(gtk), "the window has no frame");
    expect(!gtk_window_get_resizable(gtk), "the window is not resizable");
    expect(!gtk_window_is_maximized(gtk), "a window that is not maximizable stays as it is");
    expect(std::string(gtk_window_get_title(gtk)) == "Shell Test", "the window's title");
  }
}

// Without the global bridge: the page's own scripts find neither the bridge
// object nor the native channel, while the shell's scripts, in their own
// world, still reach the native side.
void on_bridge_result(GObject* source, GAsyncResult* result, gpointer data) {
  // data is the heap copy of the handle made in open_window_without_bridge; this is the last
  // callback of the chain, so it ends the run with the failure count and deletes that copy.
  auto* app = static_cast<AppHandle*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  char* text = value != nullptr ? jsc_value_to_string(value) : nullptr;
  expect(text != nullptr && std::string(text) == "from the shell's world",
         "the shell's own scripts still reach the native side", error != nullptr ? json(error->message) : json(text != nullptr ? text : ""));
  g_free(text);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
  app->request_exit(g_failures == 0 ? 0 : 1);
  delete app;
}

void on_page_globals(GObject* source, GAsyncResult* result, gpointer data) {
  auto* webview = WEBKIT_WEB_VIEW(source);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(webview, result, &error);
  char* text = value != nullptr ? jsc_value_to_string(value) : nullptr;
  // Parsing without exceptions gives a discarded value on bad text, which then fails the
  // comparison; on error, the error's message is compared instead.
  const json seen = text != nullptr ? json::parse(text, nullptr, false) : json(error != nullptr ? error->message : "");
  expect(seen == json{{"bridge", "undefined"}, {"channel", "undefined"}, {"page", true}},
         "the page has no bridge object and no channel", seen);
  g_free(text);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
  // Run in the shell's own script world rather than the page's, to show the bridge and channel
  // still work there.
  const char body[] = "return await window.__SHELL__.core.invoke('echo', \"from the shell's world\");";
  webkit_web_view_call_async_javascript_function(webview, body, -1, nullptr, quibrel::shell::detail::kShellScriptWorld,
                                                 nullptr, nullptr, on_bridge_result, data);
}

void on_load_changed(WebKitWebView* webview, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // Disconnected on the first finished load, so the probe runs once and the handle copy feeds only
  // one callback chain.
  g_signal_handlers_disconnect_by_func(webview, reinterpret_cast<gpointer>(on_load_changed), data);
  const char script[] =
      "JSON.stringify({bridge: typeof window.__SHELL__,"
      " channel: typeof ((window.webkit || {}).messageHandlers || {}).quibrelInvoke,"
      " page: document.getElementById('bar') !== null})";
  webkit_web_view_evaluate_javascript(webview, script, -1, nullptr, nullptr, nullptr, on_page_globals, data);
}

quibrel::Status open_window_without_bridge(AppHandle& app) {
  auto opened = open_window(app);
  if (!opened.ok()) return opened;
  WebKitWebView* webview = app.get_window("main")->core()->webview;
  // A heap copy of the handle travels through the async callbacks, since this hook returns long
  // before they run; on_bridge_result frees it.
  g_signal_connect(webview, "load-changed", G_CALLBACK(on_load_changed), new AppHandle(app));
  return opened;
}

// Runs current_thread_name on the blocking pool and answers with that name, or with the error's
// text; judge expects the pool's thread name.
asio::awaitable<void> answer_from_worker(quibrel::shell::ReplyChannel& reply) {
  auto job = [] { return quibrel::current_thread_name(); };
  auto handle = quibrel::shell::task_runtime().spawn_blocking(std::move(job));
  auto joining = std::move(handle).join();
  auto result = co_await std::move(joining);
  reply.resolve(result.ok() ? json(result.value()) : json(result.error().text()));
}

// Holds shared ownership so the channel stays alive after the handler returns and while the
// coroutine is suspended; answer_from_worker only borrows it.
asio::awaitable<void> answer_later(std::shared_ptr<quibrel::shell::ReplyChannel> reply) {
  auto answering = answer_from_worker(*reply);
  co_await std::move(answering);
}

// Returning false for an unknown name leaves the shell to answer not found. from_worker moves the
// reply out and returns at once, with the answer sent later from the task runtime.
bool handle(InvokeCall call) {
  if (call.name == "echo") {
    call.reply.resolve(call.args);
  } else if (call.name == "fail") {
    call.reply.reject("no");
  } else if (call.name == "from_worker") {
    auto channel = std::make_shared<quibrel::shell::ReplyChannel>(std::move(call.reply));
    quibrel::shell::task_runtime().spawn(answer_later(std::move(channel)));
  } else if (call.name == "report") {
    judge(call.app, call.args);
    call.reply.resolve(nullptr);
    // The exit code is 0 only when no expectation has failed so far.
    call.app.request_exit(g_failures == 0 ? 0 : 1);
  } else if (call.name == "crash") {
    quibrel::raise_fault("deliberate");
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The mode comes from the first argument, page by default. Each mode picks a setup hook, and
// fault-in-handler replaces the handler with one that faults on echo and declines everything else.
int main(int argc, char** argv) {
  return quibrel::run_as_main_thread([&] {
    const std::string mode = argc > 1 ? argv[1] : "page";
    g_mode = mode;
    quibrel::shell::Builder builder;
    if (mode == "failing-hook") {
      builder.setup([](AppHandle&) { return quibrel::Status(quibrel::OutcomeMessage{"no window today"}); });
    } else if (mode == "close") {
      builder.setup([](AppHandle& app) {
        auto opened = open_window(app);
        // The window is closed inside the hook as soon as it opens, and the hook still returns the
        // opened status.
        if (opened.ok()) app.get_window("main")->close();
        return opened;
      });
    } else if (mode == "create-on") {
      builder.setup([](AppHandle& app) {
        if (app.get_window("main")) return quibrel::success();
        return quibrel::Status(quibrel::OutcomeMessage{"a definition with create on is not made before the hook"});
      });
    } else if (mode == "no-global-bridge") {
      builder.setup(open_window_without_bridge);
    } else {
      builder.setup([](AppHandle& app) {
        // The page mode first checks that a definition with create off is not turned into a window
        // before the hook runs.
        expect(!app.get_window("main").has_value(), "the shell makes no window for a definition with create off");
        return open_window(app);
      });
    }
    if (mode == "fault-in-handler") {
      builder.invoke_handler([](InvokeCall call) {
        if (call.name == "echo") quibrel::raise_fault("deliberate");
        return false;
      });
    } else {
      builder.invoke_handler(handle);
    }
    auto app = quibrel::shell::build(std::move(builder), test_context());
    // A failed build ends the process through the fault road with the error's debug text.
    if (!app.ok()) quibrel::raise_fault("cannot build the shell: " + app.error().debug_description());
    std::move(app.value()).run();
  });
}
