#pragma once
// Reading one of the generator's input files whole.

#include <filesystem>
#include <string>

namespace context_gen {

// The bytes of the file at `path`, as they are; an empty file gives an empty
// text. Throws GenError when the file cannot be read.
std::string read_input_file(const std::filesystem::path& path);

}  // namespace context_gen
