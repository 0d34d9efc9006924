#pragma once
// The window definition's 63 settings: their keys, kinds and defaults, and
// the C++ that builds one definition from a document's window object.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace context_gen {

// Every key a window object may name, in declared order.
std::vector<std::string_view> window_setting_keys();

// Source text of `quibrel::WindowDefinition <function_name>()`, assigning all
// 63 settings: the object's value where it names the key, else the default.
// Unknown keys and values of the wrong kind are errors.
std::string window_function(std::string_view function_name, const nlohmann::json& window,
                            std::string_view where);

}  // namespace context_gen
