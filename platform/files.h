#pragma once
// Files: the user's temporary folder, writing a file anew, removal and
// existence. Paths are UTF-8 text; the Windows layer converts at the boundary.
// Failures come back as the failure's text (a system error text, or a plain
// text where the failure is not the system's).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/outcome.h"

namespace quibrel::platform {

// The user's temporary folder, ending in a separator (Windows: the answer of
// GetTempPath2W where the system has it, else GetTempPathW; POSIX: $TMPDIR,
// else /tmp).
Outcome<std::string> temp_folder();

// The folder that `folder` names, looked up once: an absolute path with no
// link in it, ending in a separator, so that a path made from it reaches that
// folder however the links on the way are changed afterwards. POSIX: realpath,
// the failure its system error text (a missing folder, say). Windows: the
// user's temporary folder is a full path already, given unchanged.
Outcome<std::string> real_folder(const std::string& folder);

// The calling process's id.
std::uint32_t current_process_id();

// Joins a name (or relative path) to a folder by the platform's rules.
std::string join_path(std::string_view folder, std::string_view name);

// Opens `path` for writing, creating it or cutting an existing file to
// length 0, and writes every byte of `data` from its start. The file is left
// as it is after a failure (possibly partly written). POSIX: a link at the
// path is never followed and the open never waits; anything there but a
// regular file of the user's own with a single name is refused untouched
// (the refusal's text: EACCES, or EMLINK for a file with other names); the
// file gets mode 0700. Past the file-size limit the write fails with EFBIG:
// the process ignores SIGXFSZ from before main (platform/posix.h).
Status write_whole_file(const std::string& path, std::span<const std::byte> data);

// The text of a write that the system accepted without writing anything.
inline constexpr char kWriteZeroText[] = "failed to write whole buffer";

// Removes a file. Windows: DeleteFileW, and on access denied the file is
// opened for deletion and marked with POSIX semantics, ignoring read-only.
// Gives whether the file is gone.
bool remove_file(const std::string& path);

// Whether `path` names something (a file or a folder), following links. A
// path holding a NUL names nothing.
bool path_exists(const std::string& path);

}  // namespace quibrel::platform
