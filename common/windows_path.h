#pragma once
// Joining Windows paths, portable so that its rules are tested everywhere.

#include <string>
#include <string_view>

namespace quibrel {

// Joins `tail` to `base` as Windows does:
// - a tail that is absolute or carries any prefix (drive, UNC, device,
//   extended-length) replaces the base;
// - a tail that begins with a separator keeps only the base's prefix;
// - otherwise one backslash goes between the two, unless the base is empty,
//   ends in a separator or is a bare drive such as "C:".
std::string windows_path_join(std::string_view base, std::string_view tail);

}  // namespace quibrel
