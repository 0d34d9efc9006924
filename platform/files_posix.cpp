#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/posix.h"
#include "platform/system_error.h"

namespace quibrel::platform {
namespace {

using posix::Descriptor;
using posix::failed_with;

}  // namespace

Outcome<std::string> temp_folder() {
  std::string folder = "/tmp";
  if (const char* configured = std::getenv("TMPDIR"); configured && *configured) {
    folder = configured;
  }
  if (folder.back() != '/') folder += '/';
  return folder;
}

Outcome<std::string> real_folder(const std::string& folder) {
  if (folder.find('\0') != std::string::npos) return failed_with(ENOENT);
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr), &std::free);
  if (!resolved) return failed_with(errno);
  std::string real = resolved.get();
  if (real.back() != '/') real += '/';
  return real;
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

std::string join_path(std::string_view folder, std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

Status write_whole_file(const std::string& path, std::span<const std::byte> data) {
  // Past the file-size limit the write fails with EFBIG instead of ending
  // the process: SIGXFSZ is ignored from before main.
  static_cast<void>(posix::signals_ignored_at_start());
  // The name in a shared folder is predictable, so whatever is planted there
  // must come out of this unchanged: the open follows no link, never waits
  // (a FIFO without a reader fails at once) and cuts nothing; the file is cut
  // only once it is known to be a regular file of the user's own, with no
  // other name that would reach it.
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0700));
  if (!file) return failed_with(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return failed_with(errno);
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return failed_with(EACCES);
  if (info.st_nlink != 1) return failed_with(EMLINK);

  // Writing to the file itself may block like any write.
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return failed_with(errno);
  if ((info.st_mode & 07777) != 0700 && ::fchmod(file.get(), 0700) != 0) return failed_with(errno);
  // A file just made holds nothing to cut, and a cut tells some file systems
  // (ext4) to write the replacement back to disk at close.
  if (info.st_size != 0 && ::ftruncate(file.get(), 0) != 0) return failed_with(errno);

  while (!data.empty()) {
    const ssize_t written = ::write(file.get(), data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return failed_with(errno);
    }
    if (written == 0) return OutcomeMessage{kWriteZeroText};
    data = data.subspan(static_cast<std::size_t>(written));
  }
  return success();
}

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool path_exists(const std::string& path) {
  // The system would see only the part before a NUL.
  if (path.find('\0') != std::string::npos) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace quibrel::platform
