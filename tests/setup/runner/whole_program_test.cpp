/*
 * Runs the built setup program as a child process, waits for it, and expects exit code zero. It
 * then reads the installer the child left in the temporary folder, found by the child's process
 * id, and compares it byte for byte with the embedded installer payload. The id is read before
 * waiting, while the child handle is still live.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "runner/payload.h"

namespace quibrel {
namespace {

// The build's path of the program, as this Windows process sees it.
std::string setup_program() {
  // String literal concatenation puts the drive prefix before the build path, and the loop turns
  // forward slashes into backslashes; a build path "/b/s.exe" becomes "Z:\b\s.exe".
  std::string path = "Z:" QUIBREL_SETUP_EXE;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

TEST(WholeProgram, WithoutWebviewStartsTheInstallerAndEndsWithZero) {
  Outcome<platform::ChildProcess> setup = platform::start_process(setup_program());
  ASSERT_TRUE(setup.ok()) << setup.message().text;
  const std::uint32_t pid = setup.value().id();
  const Outcome<platform::ProcessEnd> end = setup.value().wait();
  ASSERT_TRUE(end.ok()) << end.message().text;
  EXPECT_EQ(end.value(), platform::ProcessEnd{.exit_code = 0});

  // The installer that it started stays in the temporary folder, unchanged.
  const Outcome<std::string> folder = platform::temp_folder();
  ASSERT_TRUE(folder.ok());
  // The expected name is "quibrel-setup-<pid>.exe" in the temporary folder; for a child with id
  // 4120 that is "quibrel-setup-4120.exe".
  const std::string written = folder.value() + "quibrel-setup-" + std::to_string(pid) + ".exe";
  std::ifstream in(written, std::ios::binary);
  ASSERT_TRUE(in) << written;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::span<const std::byte> payload = embedded_installer_payload();
  ASSERT_EQ(bytes.size(), payload.size());
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), reinterpret_cast<const std::byte*>(bytes.data())));
}

}  // namespace
}  // namespace quibrel
