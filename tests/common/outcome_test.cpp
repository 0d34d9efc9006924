/*
 * Checks Outcome's value or message, the configured setup version and the fault path: a fault
 * raised inside run_as_main_thread gives exit code 101 and writes a report naming the thread, the
 * source file and the message.
 */
#include <gtest/gtest.h>

#include "common/fault.h"
#include "common/outcome.h"
#include "common/version.h"

namespace quibrel {
namespace {

TEST(Outcome, CarriesEitherValueOrMessage) {
  Outcome<int> good = 7;
  Outcome<int> bad = OutcomeMessage{"kurulan uygulama bulunamadı"};
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), 7);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.message().text, "kurulan uygulama bulunamadı");
  // success() yields an outcome that is ok.
  EXPECT_TRUE(success().ok());
}

TEST(Version, IsDerivedFromTheConfigurationDocument) { EXPECT_STREQ(kSetupVersion, "0.1.44"); }

TEST(Fault, EscapingTheMainThreadGivesExitCode101) {
  testing::internal::CaptureStderr();
  const int code = run_as_main_thread([] { raise_fault("kaboom"); });
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 101);
  EXPECT_NE(report.find("thread 'main'"), std::string::npos) << report;
  // The report names the raising file, so the location is captured where raise_fault is called.
  EXPECT_NE(report.find("tests/common/outcome_test.cpp:"), std::string::npos) << report;
  EXPECT_NE(report.find("kaboom"), std::string::npos) << report;
  // A body that returns normally gives 0.
  EXPECT_EQ(run_as_main_thread([] {}), 0);
}

}  // namespace
}  // namespace quibrel
