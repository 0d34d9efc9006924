#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/system_error.h"

namespace quibrel::platform {
namespace {

// Closes a file descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }

 private:
  int fd_;
};

Status failed_with(int code) { return OutcomeMessage{system_error_text(code)}; }

}  // namespace

Outcome<std::string> temp_folder() {
  std::string folder = "/tmp";
  if (const char* configured = std::getenv("TMPDIR"); configured && *configured) {
    folder = configured;
  }
  if (folder.back() != '/') folder += '/';
  return folder;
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
  // The name in a shared folder is predictable: never follow a link planted
  // there, and never write into somebody else's file.
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0700));
  if (!file) return failed_with(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return failed_with(errno);
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return failed_with(EACCES);
  if ((info.st_mode & 07777) != 0700 && ::fchmod(file.get(), 0700) != 0) return failed_with(errno);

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
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace quibrel::platform
