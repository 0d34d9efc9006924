// The webview's data folder and the window road's failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/fault.h"
#include "context/application_context.h"
#include "context/embedded_assets.h"
#include "runner/setup_main.h"
#include "window/application.h"
#include "window/setup_window.h"

namespace quibrel::window {
namespace {

TEST(WebviewDataFolder, HasExactlyOneSeparatorBeforeTheName) {
  const struct {
    const char* temp;
    const char* folder;
  } cases[] = {
      {"/tmp/", "/tmp/quibrel-setup-webview"},
      {"/tmp", "/tmp/quibrel-setup-webview"},
      {"/home/u/my tmp/", "/home/u/my tmp/quibrel-setup-webview"},
      {"/", "/quibrel-setup-webview"},
  };
  for (const auto& c : cases) EXPECT_EQ(webview_data_folder(c.temp), c.folder) << c.temp;
}

// The road never returns: each case runs it in a child process, started
// afresh rather than forked from this one, which may hold the task runtime's
// threads by then (the install cases start them).
class WindowRoadDeathTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(WindowRoadDeathTest, AFaultWhileBuildingTheContextEndsWith101AfterTheNotice) {
  EXPECT_EXIT(std::exit(run_as_main_thread([] {
                run_application([]() -> ApplicationContext { raise_fault("broken compiled value"); });
              })),
              ::testing::ExitedWithCode(101),
              "thread 'context-build' faulted at [^\n]*:\nbroken compiled value\n"
              "the generated application context faulted while it was being created\n");
}

TEST_F(WindowRoadDeathTest, AnApplicationThatCannotBeBuiltEndsWith101) {
  EXPECT_EXIT(
      {
        // Without a display the shell cannot build the application.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::exit(run_as_main_thread([] { quibrel::run_window_road(); }));
      },
      ::testing::ExitedWithCode(101), "thread 'main' faulted at [^\n]*:\nkurulum penceresi açılamadı: [^\n]+\n");
}

}  // namespace
}  // namespace quibrel::window
