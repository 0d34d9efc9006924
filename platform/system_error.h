#pragma once
// The system's error codes and their text.

#include <cstdint>
#include <string>

namespace quibrel::platform {

// A Windows error code (as GetLastError gives it, shown signed) or an errno.
using ErrorCode = std::int32_t;

// The calling thread's last system error (GetLastError / errno).
ErrorCode last_error_code();

// The system's message for `code`, trailing white space removed, followed by
// " (os error <code>)".
std::string system_error_text(ErrorCode code);

}  // namespace quibrel::platform
