#include "platform/folders.h"

namespace quibrel::platform {

Outcome<std::string> private_folder(const std::string& path) { return path; }

}  // namespace quibrel::platform
