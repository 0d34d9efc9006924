/*
 * Finds the user's home and XDG base folders. An environment variable counts only when it holds an
 * absolute path. Otherwise the home folder comes from HOME or the password database, with the
 * relative subfolder appended.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quibrel::platform {
namespace {

// A relative path would be read against whatever folder the program runs in.
std::optional<std::string> absolute(const char* path) {
  if (path == nullptr || path[0] != '/') return std::nullopt;
  return std::string(path);
}

std::optional<std::string> home_in_password_database() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit, and 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A lookup error and a missing entry both give none.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  return absolute(found->pw_dir);
}

}  // namespace

std::optional<std::string> home_folder() {
  if (auto home = absolute(std::getenv("HOME"))) return home;
  return home_in_password_database();
}

std::optional<std::string> user_folder(const char* variable, std::string_view below_home) {
  if (auto folder = absolute(std::getenv(variable))) return folder;
  std::optional<std::string> home = home_folder();
  if (!home) return std::nullopt;
  // The separator is added only when missing: "/home/a" and ".config" give "/home/a/.config", and
  // "/" gives "/.config".
  if (home->back() != '/') *home += '/';
  *home += below_home;
  return home;
}

}  // namespace quibrel::platform
