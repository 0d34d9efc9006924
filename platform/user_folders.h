#pragma once
// The user's own folders by the XDG rules (POSIX only): where the per-user
// record that stands in for the registry lives, and where the stand-in
// installer puts the product and writes that record. Both find them here,
// so that what one writes is where the other reads.

#include <optional>
#include <string>
#include <string_view>

namespace quibrel::platform {

// The user's home folder: $HOME when it is an absolute path, else the home
// folder of the user's entry in the password database (as a user without
// HOME, or started with an empty or relative one, still has); none when
// neither names one.
std::optional<std::string> home_folder();

// An XDG base folder: the variable when it holds an absolute path, else
// `below_home` in the home folder ("XDG_CONFIG_HOME" and ".config", say);
// none without a home folder.
std::optional<std::string> user_folder(const char* variable, std::string_view below_home);

}  // namespace quibrel::platform
