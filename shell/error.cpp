/*
 * Builds the one-line debug form of a ShellError: the kind's name, then the message in parentheses
 * as a JSON string, with invalid UTF-8 replaced instead of throwing.
 */
#include "shell/error.h"

#include <nlohmann/json.hpp>

namespace quibrel::shell {

std::string ShellError::debug_description() const {
  const char* name = "Invalid";
  switch (kind) {
    case Kind::Display: name = "Display"; break;
    case Kind::Window: name = "Window"; break;
    case Kind::Webview: name = "Webview"; break;
    case Kind::Invalid: break;
  }
  return std::string(name) + "(" +
         nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
}

}  // namespace quibrel::shell
