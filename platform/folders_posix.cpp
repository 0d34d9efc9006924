#include "platform/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix.h"
#include "platform/system_error.h"

namespace quibrel::platform {
namespace {

using posix::Descriptor;
using posix::failed_with;

// Makes the folder, or takes the one there when it is the user's alone. In a
// shared temporary folder (sticky, as /tmp is) nobody else can remove or
// rename it afterwards, so the name stays safe for whoever uses it later.
Status claim(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return failed_with(errno);
  // Made now or found, look at what the name holds: never through a link, and
  // without blocking on anything else planted there.
  const Descriptor folder(
      ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!folder) return failed_with(errno);
  struct stat info {};
  if (::fstat(folder.get(), &info) != 0) return failed_with(errno);
  if (info.st_uid != ::geteuid()) return OutcomeMessage{"the folder belongs to another user"};
  // Whoever could write in it may have planted links there already.
  if ((info.st_mode & 077) != 0) return OutcomeMessage{"the folder is open to other users"};
  return success();
}

}  // namespace

Outcome<std::string> private_folder(const std::string& path) {
  if (claim(path)) return path;
  std::string fresh = path + "-XXXXXX";
  // Made with mode 0700 under a name that did not exist before.
  if (::mkdtemp(fresh.data()) == nullptr) return failed_with(errno);
  return fresh;
}

Status check_files_stay_put(const std::string& folder) {
  // Following a link: what counts is the folder that the files go into.
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return failed_with(errno);
  if (!S_ISDIR(info.st_mode)) return failed_with(ENOTDIR);
  // A folder's owner may rename anything in it, sticky or not.
  if (info.st_uid != ::geteuid() && info.st_uid != 0) {
    return OutcomeMessage{"the folder " + folder + " belongs to another user"};
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
    return OutcomeMessage{"others may write into the folder " + folder + " and it is not sticky"};
  }
  return success();
}

}  // namespace quibrel::platform
