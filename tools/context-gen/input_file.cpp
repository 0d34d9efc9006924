#include "input_file.h"

#include <fstream>
#include <sstream>

#include "gen_error.h"

namespace context_gen {

std::string read_input_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) {
    // Streaming an empty file sets failbit; that is no failure to read.
    if (in && std::filesystem::file_size(path) == 0) return {};
    throw GenError(path.string() + ": cannot be read");
  }
  return std::move(text).str();
}

}  // namespace context_gen
