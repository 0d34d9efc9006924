#pragma once
// Reading the generator's JSON documents strictly: a syntax fault is reported
// with the parser's reason and its line and column, and a key given twice in
// one object is a fault rather than a silent overwrite.

#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace context_gen {

// The document held in `text`; `where` names it in messages. Throws GenError.
nlohmann::json parse_json_document(std::string_view text, const std::string& where);

// Checks that `v` is an object whose members all have names in `allowed`.
void only_keys(const nlohmann::json& v, const std::set<std::string>& allowed, const std::string& where);

// The member `key` of `v`, true or false; `fallback` when it is missing.
bool flag(const nlohmann::json& v, const char* key, bool fallback, const std::string& where);

}  // namespace context_gen
