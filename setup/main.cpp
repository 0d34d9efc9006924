/*
 * Runs setup_main with this build's probe and window road.
 */
#include "common/fault.h"
#include "runner/setup_main.h"

int main() {
  return quibrel::run_as_main_thread([] {
    quibrel::setup_main(&quibrel::probe_webview_runtime, &quibrel::run_window_road);
  });
}
