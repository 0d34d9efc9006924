// The silent install of the real stand-in installer where the user's HOME is
// unset, empty or relative: the installer and the setup's record lookup must
// agree on the home folder, the password database's. The program runs in a
// mount namespace of its own where the password database gives the user a
// fresh home folder, so that nothing lands in a real one.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>

#include "runner/installer.h"
#include "runner/uninstall.h"

namespace quibrel {

namespace test_installers {
std::span<const std::byte> stand_in();
}  // namespace test_installers

namespace {

namespace fs = std::filesystem;

bool write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out.flush());
}

// A home folder of the test's own in the password database: /etc/passwd is
// replaced, in this process's mount namespace alone, by one line for the
// user. Without the right to make the namespace (not root), a user namespace
// makes the user root inside it first.
class PasswordDatabaseHome : public testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path() / "quibrel-home-test.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return fail("mkdtemp", errno);
    folder_ = pattern;
    home_ = (folder_ / "home").string();
    fs::create_directory(home_);
    if (unshare(CLONE_NEWNS) != 0 && !as_root_of_a_user_namespace()) return;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return fail("private mounts", errno);
    const std::string passwd = (folder_ / "passwd").string();
    const std::string line = "quibrel-test:x:" + std::to_string(getuid()) + ":" + std::to_string(getgid()) +
                             ":Quibrel test:" + home_ + ":/bin/sh\n";
    if (!write_text(passwd, line)) return fail("password file", EIO);
    if (mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0) return fail("bind mount", errno);
    ready_ = true;
  }

  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

  static inline std::string home_;
  static inline bool ready_ = false;
  static inline std::string why_not_;

 private:
  static void fail(const char* what, int error) { why_not_ = std::string(what) + ": " + std::strerror(error); }

  bool as_root_of_a_user_namespace() {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      fail("no mount namespace", errno);
      return false;
    }
    if (!write_text("/proc/self/setgroups", "deny") ||
        !write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      fail("user namespace maps", EIO);
      return false;
    }
    return true;
  }

  fs::path folder_;
};

testing::Environment* const password_database_home = testing::AddGlobalTestEnvironment(new PasswordDatabaseHome);

struct HomeCase {
  const char* what;
  const char* home;  // null: unset
  friend void PrintTo(const HomeCase& c, std::ostream* os) { *os << c.what; }
};

class WithoutAUsableHome : public testing::TestWithParam<HomeCase> {
 protected:
  void SetUp() override {
    if (!PasswordDatabaseHome::ready_) GTEST_SKIP() << "no home of the test's own: " << PasswordDatabaseHome::why_not_;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      unsetenv(name);
    }
    if (GetParam().home != nullptr) setenv("HOME", GetParam().home, 1);
  }
  void TearDown() override {
    unsetenv("HOME");
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(PasswordDatabaseHome::home_, ignored)) fs::remove_all(entry, ignored);
  }
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_P(WithoutAUsableHome, TheInstallVerifiesInThePasswordDatabasesHome) {
  const Status installed = run_silent_install(test_installers::stand_in());
  EXPECT_TRUE(installed.ok()) << installed.message().text;
  EXPECT_EQ(installed_exe_path(), PasswordDatabaseHome::home_ + "/.local/share/Quibrel/quibrel");
}

const HomeCase kHomeCases[] = {
    {"home_unset", nullptr},
    {"home_empty", ""},
    // Read against the working folder it would name a folder of its own there.
    {"home_relative", "relative-home"},
};

INSTANTIATE_TEST_SUITE_P(Cases, WithoutAUsableHome, testing::ValuesIn(kHomeCases),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace quibrel
