#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

#include "common/text.h"

namespace quibrel::platform {

ErrorCode last_error_code() { return errno; }

std::string system_error_text(ErrorCode code) {
  char buffer[256] = {};
  // The GNU form: gives either the buffer or a static text.
  const char* message = strerror_r(code, buffer, sizeof(buffer));
  return format_system_error_text(message ? message : "", code);
}

}  // namespace quibrel::platform
