// Leaks on purpose, so that the sanitizer build can show that its leak check
// still sees a leak of ours made under a main-loop callback, with the
// toolkit's suppressions in force. One mode per run: idle (a GLib idle
// callback), page-call (the shell's invoke handler, called by a page).

#include "common/fault.h"
#include "context/application_context.h"
#include "shell/app.h"
#include "shell/invoke.h"
#include "tests/shell/page_stream.h"

#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Dropped where nothing can find it again; the sink keeps the compiler from
// leaving the allocation out.
void* volatile g_sink = nullptr;

[[gnu::noinline]] void leak_in_idle_callback() {
  g_sink = std::malloc(4096);
  g_sink = nullptr;
}

[[gnu::noinline]] void leak_in_page_call() {
  g_sink = std::malloc(4096);
  g_sink = nullptr;
}

gboolean on_idle(gpointer loop) {
  leak_in_idle_callback();
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

void run_idle() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_idle_add(on_idle, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}


// Kept for the whole run: the table refers to them.
std::vector<std::uint8_t> g_page;
std::vector<std::uint8_t> g_script;
std::vector<quibrel::EmbeddedAsset> g_assets;
std::string g_bridge;

std::string read_bridge() {
  gchar* text = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(QUIBREL_BRIDGE_SCRIPT, &text, &size, nullptr)) {
    quibrel::raise_fault("cannot read " QUIBREL_BRIDGE_SCRIPT);
  }
  std::string bridge(text, size);
  g_free(text);
  return bridge;
}

// A window the shell makes itself, whose page makes one call.
quibrel::ApplicationContext page_call_context() {
  g_page = quibrel::test::page_stream(
      "<!DOCTYPE html><html><head><script src=\"leak.js\"></script></head><body></body></html>");
  g_script = quibrel::test::page_stream("window.__SHELL__.core.invoke('leak');");
  g_assets = {{"/leak.html", g_page}, {"/leak.js", g_script}};

  quibrel::ApplicationContext context;
  quibrel::WindowDefinition window;
  window.label = "main";
  window.create = true;
  window.url.value = "leak.html";
  window.title = "Leak Check";
  context.config.app.windows.push_back(window);
  context.config.app.security.content_security_policy = "default-src 'self'; script-src 'self'";
  context.config.app.global_bridge = true;
  context.assets = std::make_unique<quibrel::EmbeddedAssetTable>(
      std::span<const quibrel::EmbeddedAsset>(g_assets), std::span<const quibrel::CspScriptHash>(),
      std::span<const quibrel::PageCspHashes>());
  g_bridge = read_bridge();
  context.global_scripts.push_back(g_bridge);
  return context;
}

void run_page_call() {
  quibrel::shell::Builder builder;
  builder.invoke_handler([](quibrel::shell::InvokeCall call) {
    if (call.name != "leak") return false;
    leak_in_page_call();
    call.reply.resolve(nullptr);
    call.app.request_exit(0);
    return true;
  });
  auto app = quibrel::shell::build(std::move(builder), page_call_context());
  if (!app.ok()) quibrel::raise_fault("cannot build the shell: " + app.error().debug_description());
  std::move(app.value()).run();
}

}  // namespace

int main(int argc, char** argv) {
  return quibrel::run_as_main_thread([&] {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "idle") {
      run_idle();
    } else if (mode == "page-call") {
      run_page_call();
    } else {
      quibrel::raise_fault("usage: leak_check_test idle|page-call");
    }
  });
}
