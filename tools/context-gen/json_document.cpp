#include "json_document.h"

#include <vector>

#include "gen_error.h"

namespace context_gen {
namespace {

using nlohmann::json;

// Line and column (both from 1, the column in characters) of the byte at
// `offset`; an offset at the end points just past the last character.
std::string line_and_column(std::string_view text, std::size_t offset) {
  if (offset > text.size()) offset = text.size();
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  // A character whose first byte came before `offset` was counted already.
  if (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80 && column > 1) --column;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The parser's reason without its exception tag and its own position, which
// counts a line feed into the line it ends.
std::string reason_of(const std::string& what) {
  std::string reason = what;
  if (reason.starts_with("[json.exception.")) {
    const auto close = reason.find("] ");
    if (close != std::string::npos) reason.erase(0, close + 2);
  }
  if (reason.starts_with("parse error")) {
    const auto colon = reason.find(": ");
    if (colon != std::string::npos) reason.erase(0, colon + 2);
  }
  return reason;
}

// Builds the document as the library's own reader does, keeping track of the
// path to the value being read so that a repeated key can be named.
class StrictReader {
 public:
  explicit StrictReader(std::string_view text) : text_(text) {}

  bool null() { return value(nullptr); }
  bool boolean(bool v) { return value(v); }
  bool number_integer(json::number_integer_t v) { return value(v); }
  bool number_unsigned(json::number_unsigned_t v) { return value(v); }
  bool number_float(json::number_float_t v, const json::string_t&) { return value(v); }
  bool string(json::string_t& v) { return value(std::move(v)); }
  bool binary(json::binary_t& v) { return value(json::binary(std::move(v))); }

  bool start_object(std::size_t) { return open(json::object()); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_array() { return close(); }

  bool key(json::string_t& k) {
    Frame& f = open_.back();
    f.key = k;
    if (f.node->contains(k)) {
      fault_ = "\"" + path() + "\" is given twice (a key may appear once in an object)";
      return false;
    }
    slot_ = &(*f.node)[k];
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    // The position counts the bytes read, the faulty one included.
    fault_ = "not a valid JSON document: " + line_and_column(text_, position == 0 ? 0 : position - 1) + ": " +
             reason_of(ex.what());
    return false;
  }

  json take() { return std::move(root_); }
  const std::string& fault() const { return fault_; }

 private:
  struct Frame {
    json* node;
    std::string key;  // the member being read, in an object
  };

  // Puts a value where the document is being read and gives its place.
  json* place(json v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    json& parent = *open_.back().node;
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }
  bool value(json v) {
    place(std::move(v));
    return true;
  }
  bool open(json v) {
    open_.push_back(Frame{place(std::move(v)), {}});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  // "app.windows[1].label": how the member being read is reached from the root.
  std::string path() const {
    std::string out;
    for (std::size_t i = 0; i < open_.size(); ++i) {
      const json& node = *open_[i].node;
      if (node.is_array()) {
        out += "[" + std::to_string(node.size() - 1) + "]";
      } else {
        out += (out.empty() ? "" : ".") + open_[i].key;
      }
    }
    return out;
  }

  std::string_view text_;
  json root_;
  std::vector<Frame> open_;
  json* slot_ = nullptr;
  std::string fault_;
};

}  // namespace

json parse_json_document(std::string_view text, const std::string& where) {
  StrictReader reader(text);
  if (!json::sax_parse(text.begin(), text.end(), &reader) || !reader.fault().empty()) {
    throw GenError(where + ": " + (reader.fault().empty() ? "not a valid JSON document" : reader.fault()));
  }
  return reader.take();
}

void only_keys(const json& v, const std::set<std::string>& allowed, const std::string& where) {
  if (!v.is_object()) throw GenError(where + ": expected an object");
  for (const auto& [name, value] : v.items()) {
    if (!allowed.contains(name)) throw GenError(where + ": unknown member \"" + name + "\"");
  }
}

bool flag(const json& v, const char* key, bool fallback, const std::string& where) {
  const auto it = v.find(key);
  if (it == v.end()) return fallback;
  if (!it->is_boolean()) throw GenError(where + ": \"" + key + "\" must be true or false");
  return it->get<bool>();
}

}  // namespace context_gen
