// A test build of the setup whose window serves the probe page files instead
// of the setup page; everything else is the real program.
#include <span>

#include "common/fault.h"
#include "context/application_context.h"
#include "context/embedded_assets.h"
#include "runner/setup_main.h"
#include "window/application.h"

std::span<const quibrel::EmbeddedAsset> probe_page_files();

int main() {
  return quibrel::run_as_main_thread([] {
    quibrel::setup_main(&quibrel::probe_webview_runtime, [] {
      const quibrel::EmbeddedAssetTable table(probe_page_files(), {}, {});
      quibrel::window::run_application([table] { return quibrel::build_app_context(table); });
    });
  });
}
