// Folders of the user's alone, against what another user or an accident may
// have left at the name first.
#include <gtest/gtest.h>

#include <string>

#include "platform/folders.h"

#ifndef _WIN32
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#endif

namespace quibrel::platform {
namespace {

#ifdef _WIN32

TEST(PrivateFolder, IsThePathAsGiven) {
  EXPECT_EQ(private_folder("C:\\Users\\u\\AppData\\Local\\Temp\\quibrel-setup-webview").value(),
            "C:\\Users\\u\\AppData\\Local\\Temp\\quibrel-setup-webview");
}

#else

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;

// What stands at a name, as seen without following it, and what a folder holds.
struct Seen {
  bool present = false;
  mode_t mode = 0;
  uid_t owner = 0;
  std::string link_target;
  std::set<std::string> entries;
  friend bool operator==(const Seen&, const Seen&) = default;
};

Seen look_at(const fs::path& path) {
  Seen seen;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return seen;
  seen.present = true;
  seen.mode = info.st_mode;
  seen.owner = info.st_uid;
  if (S_ISLNK(info.st_mode)) seen.link_target = fs::read_symlink(path).string();
  if (S_ISDIR(info.st_mode)) {
    for (const auto& entry : fs::directory_iterator(path)) seen.entries.insert(entry.path().filename().string());
  }
  return seen;
}

class PrivateFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path() / "quibrel-folders.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // The shared temporary folder as /tmp is: everyone may write, only owners remove.
    ASSERT_EQ(chmod(root_.c_str(), 01777), 0);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

// The one a fresh folder must be: the user's own folder, closed to everyone else.
void expect_private(const fs::path& path) {
  struct stat info {};
  ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
  EXPECT_TRUE(S_ISDIR(info.st_mode)) << path;
  EXPECT_EQ(info.st_mode & 07777, 0700u) << path;
  EXPECT_EQ(info.st_uid, geteuid()) << path;
}

struct PlantCase {
  const char* what;
  // Plants something at `name`; false when this system cannot (not root).
  bool (*plant)(const fs::path& root, const fs::path& name);
  bool name_taken;  // whether the name itself is given
};

bool plant_nothing(const fs::path&, const fs::path&) { return true; }

bool plant_own_folder(const fs::path&, const fs::path& name) {
  fs::create_directory(name);
  std::ofstream(name / "cache-entry") << "kept";
  return chmod(name.c_str(), 0700) == 0;
}

bool plant_own_folder_open_to_all(const fs::path&, const fs::path& name) {
  fs::create_directory(name);
  return chmod(name.c_str(), 0777) == 0;
}

bool plant_own_folder_readable_by_all(const fs::path&, const fs::path& name) {
  fs::create_directory(name);
  return chmod(name.c_str(), 0755) == 0;
}

// Another user got there first: open to all, with a link to elsewhere inside.
bool plant_other_users_folder(const fs::path& root, const fs::path& name) {
  if (geteuid() != 0) return false;
  fs::create_directory(name);
  fs::create_directory(root / "elsewhere");
  fs::create_directory_symlink(root / "elsewhere", name / "cache");
  return chown(name.c_str(), kOtherUser, kOtherUser) == 0 && chmod(name.c_str(), 0777) == 0;
}

// A link to a folder that is the user's own and private: still not taken.
bool plant_link_to_own_folder(const fs::path& root, const fs::path& name) {
  fs::create_directory(root / "target");
  fs::create_directory_symlink(root / "target", name);
  return chmod((root / "target").c_str(), 0700) == 0;
}

bool plant_dangling_link(const fs::path& root, const fs::path& name) {
  fs::create_directory_symlink(root / "not-yet", name);
  return true;
}

bool plant_file(const fs::path&, const fs::path& name) {
  std::ofstream(name) << "not a folder";
  return true;
}

bool plant_fifo(const fs::path&, const fs::path& name) { return mkfifo(name.c_str(), 0600) == 0; }

TEST_F(PrivateFolder, TakesTheNameOnlyWhenItIsTheUsersAlone) {
  const PlantCase cases[] = {
      {"nothing there: made", plant_nothing, true},
      {"the user's own private folder: used as it is", plant_own_folder, true},
      {"another user's folder, open to all", plant_other_users_folder, false},
      {"the user's own folder, open to all", plant_own_folder_open_to_all, false},
      {"the user's own folder, readable by all", plant_own_folder_readable_by_all, false},
      {"a link to a private folder of the user's", plant_link_to_own_folder, false},
      {"a dangling link", plant_dangling_link, false},
      {"a file", plant_file, false},
      {"a FIFO", plant_fifo, false},
  };
  std::string needs_root;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path name = root_ / "quibrel-setup-webview";
    fs::remove_all(root_);
    ASSERT_TRUE(fs::create_directory(root_));
    ASSERT_EQ(chmod(root_.c_str(), 01777), 0);
    if (!c.plant(root_, name)) {
      needs_root += std::string(" ") + c.what + ";";
      continue;
    }
    const Seen planted = look_at(name);
    const std::optional<Seen> target =
        planted.link_target.empty() ? std::nullopt : std::optional(look_at(planted.link_target));

    const Outcome<std::string> folder = private_folder(name.string());
    ASSERT_TRUE(folder.ok()) << folder.message().text;
    if (c.name_taken) {
      EXPECT_EQ(folder.value(), name.string());
      expect_private(name);
      if (planted.present) {
        EXPECT_EQ(look_at(name), planted);
      }
      continue;
    }
    // Refused: a fresh folder beside it, and what was planted left as it was.
    const std::string fresh = folder.value();
    ASSERT_EQ(fresh.size(), name.string().size() + 7) << fresh;
    EXPECT_EQ(fresh.substr(0, name.string().size() + 1), name.string() + "-");
    expect_private(fresh);
    EXPECT_TRUE(look_at(fresh).entries.empty());
    EXPECT_EQ(look_at(name), planted);
    if (target) {
      EXPECT_EQ(look_at(planted.link_target), *target);
    }
  }
  if (!needs_root.empty()) GTEST_SKIP() << "not run without root:" << needs_root;
}

TEST_F(PrivateFolder, WithoutAParentThereIsNone) {
  const Outcome<std::string> folder = private_folder((root_ / "gone" / "quibrel-setup-webview").string());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.message().text, "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(root_ / "gone"));
}

#endif

}  // namespace
}  // namespace quibrel::platform
