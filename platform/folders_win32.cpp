/*
 * On Windows, gives the path back unchanged and accepts every folder.
 */
#include "platform/folders.h"

namespace quibrel::platform {

Outcome<std::string> private_folder(const std::string& path) { return path; }

Status check_files_stay_put(const std::string&) { return success(); }

}  // namespace quibrel::platform
