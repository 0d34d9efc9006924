/*
 * Turns a JSON window definition into the C++ source of a function that builds a
 * quibrel::WindowDefinition. A static table gives each setting's key, kind and default;
 * window_function rejects keys the table lacks, then emits one assignment per table entry, in
 * table order, using the given value or else the default. value_of renders a present value by its
 * kind through small helpers that validate it and throw a GenError naming the setting. A null
 * value becomes std::nullopt for optional kinds and is a fault otherwise. window_setting_keys
 * reports the same keys in the same order.
 */
#include "window_settings.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <regex>
#include <set>

#include "cpp_text.h"
#include "gen_error.h"

namespace context_gen {
namespace {

using nlohmann::json;

// Each kind selects a branch of value_of and decides in is_optional whether null is accepted.
enum class Kind {
  text,
  flag,
  url,
  optional_text,
  optional_number,
  number,
  prevent_overflow,
  theme,
  title_bar_style,
  position,
  effects,
  proxy_url,
  optional_flag,
  color,
  throttling,
  scroll_bar_style,
  store_identifier,
};

struct Setting {
  std::string_view key;
  Kind kind;
  json fallback;  // the default, in the document's own form; null = absent
};

// The table's order is the order of the assignments in the generated function; the function-local
// static is built on first use.
const std::vector<Setting>& settings() {
  static const std::vector<Setting> table = {
      {"label", Kind::text, "main"},
      {"create", Kind::flag, true},
      {"url", Kind::url, "index.html"},
      {"userAgent", Kind::optional_text, nullptr},
      {"dragDropEnabled", Kind::flag, true},
      {"center", Kind::flag, false},
      {"x", Kind::optional_number, nullptr},
      {"y", Kind::optional_number, nullptr},
      {"width", Kind::number, 800},
      {"height", Kind::number, 600},
      {"minWidth", Kind::optional_number, nullptr},
      {"minHeight", Kind::optional_number, nullptr},
      {"maxWidth", Kind::optional_number, nullptr},
      {"maxHeight", Kind::optional_number, nullptr},
      {"preventOverflow", Kind::prevent_overflow, nullptr},
      {"resizable", Kind::flag, true},
      {"maximizable", Kind::flag, true},
      {"minimizable", Kind::flag, true},
      {"closable", Kind::flag, true},
      {"title", Kind::text, nullptr},  // the shell's default title
      {"fullscreen", Kind::flag, false},
      {"focus", Kind::flag, true},
      {"focusable", Kind::flag, true},
      {"transparent", Kind::flag, false},
      {"maximized", Kind::flag, false},
      {"visible", Kind::flag, true},
      {"decorations", Kind::flag, true},
      {"alwaysOnBottom", Kind::flag, false},
      {"alwaysOnTop", Kind::flag, false},
      {"visibleOnAllWorkspaces", Kind::flag, false},
      {"contentProtected", Kind::flag, false},
      {"skipTaskbar", Kind::flag, false},
      {"windowClassname", Kind::optional_text, nullptr},
      {"noRedirectionBitmap", Kind::flag, false},
      {"theme", Kind::theme, nullptr},
      {"titleBarStyle", Kind::title_bar_style, "visible"},
      {"trafficLightPosition", Kind::position, nullptr},
      {"hiddenTitle", Kind::flag, false},
      {"acceptFirstMouse", Kind::flag, false},
      {"tabbingIdentifier", Kind::optional_text, nullptr},
      {"additionalBrowserArgs", Kind::optional_text, nullptr},
      {"shadow", Kind::flag, true},
      {"windowEffects", Kind::effects, nullptr},
      {"incognito", Kind::flag, false},
      {"parent", Kind::optional_text, nullptr},
      {"proxyUrl", Kind::proxy_url, nullptr},
      {"zoomHotkeysEnabled", Kind::flag, false},
      {"browserExtensionsEnabled", Kind::flag, false},
      {"useHttpsScheme", Kind::flag, false},
      {"devtools", Kind::optional_flag, nullptr},
      {"backgroundColor", Kind::color, nullptr},
      {"backgroundThrottling", Kind::throttling, nullptr},
      {"javascriptDisabled", Kind::flag, false},
      {"allowLinkPreview", Kind::flag, true},
      {"disableInputAccessoryView", Kind::flag, false},
      {"dataDirectory", Kind::optional_text, nullptr},
      {"dataStoreIdentifier", Kind::store_identifier, nullptr},
      {"scrollBarStyle", Kind::scroll_bar_style, "default"},
      {"limitNavigationsToAppBoundDomains", Kind::flag, false},
      {"activityName", Kind::optional_text, nullptr},
      {"createdByActivityName", Kind::optional_text, nullptr},
      {"requestedBySceneIdentifier", Kind::optional_text, nullptr},
      {"generalAutofillEnabled", Kind::flag, true},
  };
  return table;
}

// Being [[noreturn]] lets the value-returning helpers end a path with a call to bad.
[[noreturn]] void bad(std::string_view where, std::string_view key, std::string_view what) {
  throw GenError(std::string(where) + ": window setting \"" + std::string(key) + "\": " +
                 std::string(what));
}

std::string text_of(const json& v, std::string_view where, std::string_view key) {
  if (!v.is_string()) bad(where, key, "expected a text");
  return string_expr(v.get<std::string>());
}

std::string number_of(const json& v, std::string_view where, std::string_view key) {
  if (!v.is_number()) bad(where, key, "expected a number");
  // Any JSON number, integer or not, is converted to double before being written.
  return double_literal(v.get<double>());
}

// A size of the window or one of its bounds.
bool is_size(std::string_view key) {
  for (std::string_view size : {"width", "height", "minWidth", "minHeight", "maxWidth", "maxHeight"}) {
    if (key == size) return true;
  }
  return false;
}

std::uint64_t whole_of(const json& v, std::uint64_t max, std::string_view where,
                       std::string_view key) {
  // Only non-negative integers pass: -1 and 3.0 are not unsigned JSON integers, and 256 exceeds a
  // max of 255.
  if (!v.is_number_unsigned() || v.get<std::uint64_t>() > max) {
    bad(where, key, "expected a whole number from 0 to " + std::to_string(max));
  }
  return v.get<std::uint64_t>();
}

// Returns the C++ enumerator paired with the matching name; otherwise the error lists every name,
// as in "expected one of \"light\", \"dark\"".
std::string one_of(const json& v, std::initializer_list<std::pair<std::string_view, std::string_view>> names,
                   std::string_view where, std::string_view key) {
  if (v.is_string()) {
    for (const auto& [name, cpp] : names) {
      if (v.get<std::string>() == name) return std::string(cpp);
    }
  }
  std::string allowed;
  for (const auto& [name, cpp] : names) allowed += (allowed.empty() ? "\"" : ", \"") + std::string(name) + "\"";
  bad(where, key, "expected one of " + allowed);
}

std::string color_of(const json& v, std::string_view where, std::string_view key) {
  // Alpha stays 255 when only three components or six hex digits are given.
  std::array<std::uint64_t, 4> rgba{0, 0, 0, 255};
  if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
    for (std::size_t i = 0; i < v.size(); ++i) rgba[i] = whole_of(v[i], 255, where, key);
  } else if (v.is_string() && std::regex_match(v.get<std::string>(), std::regex("#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})"))) {
    const std::string hex = v.get<std::string>().substr(1);
    // Reads two hex digits per component: "#ff8000" gives 255, 128, 0 with alpha 255, and eight
    // digits set alpha as well.
    for (std::size_t i = 0; i * 2 < hex.size(); ++i) rgba[i] = std::stoul(hex.substr(i * 2, 2), nullptr, 16);
  } else {
    bad(where, key, "expected a colour: [r, g, b], [r, g, b, a] or \"#rrggbb\", \"#rrggbbaa\"");
  }
  return "quibrel::Color{" + std::to_string(rgba[0]) + ", " + std::to_string(rgba[1]) + ", " +
         std::to_string(rgba[2]) + ", " + std::to_string(rgba[3]) + "}";
}

// Reports the first member outside `allowed` as a fault of setting `key`; it does not require any
// member to be present.
void only_keys(const json& v, std::set<std::string> allowed, std::string_view where, std::string_view key) {
  for (const auto& [name, value] : v.items()) {
    if (!allowed.contains(name)) bad(where, key, "unknown member \"" + name + "\"");
  }
}

// The C++ expression for a present value of a setting (for optional kinds the
// caller handles null as absent).
std::string value_of(const Setting& s, const json& v, std::string_view where) {
  const std::string_view key = s.key;
  switch (s.kind) {
    case Kind::text:
    case Kind::optional_text:
      // The shell finds a window by its label, and the grants name it.
      if (key == "label" && v.is_string() && v.get<std::string>().empty()) bad(where, key, "may not be empty");
      return text_of(v, where, key);
    case Kind::flag:
    case Kind::optional_flag:
      if (!v.is_boolean()) bad(where, key, "expected true or false");
      return v.get<bool>() ? "true" : "false";
    case Kind::number:
    case Kind::optional_number:
      // Negative values are rejected only for the six size keys; "x" and "y" may be negative.
      if (is_size(key) && v.is_number() && v.get<double>() < 0) bad(where, key, "a size may not be negative");
      return number_of(v, where, key);
    case Kind::url: {
      if (!v.is_string() || v.get<std::string>().empty()) bad(where, key, "expected a page path or an address");
      const std::string text = v.get<std::string>();
      // A scheme in front ("https:", "data:") makes it another kind of address.
      const bool external = std::regex_search(text, std::regex("^[A-Za-z][A-Za-z0-9+.-]*:"));
      return std::string("quibrel::WindowUrl{quibrel::WindowUrl::Kind::") + (external ? "external" : "app") +
             ", " + string_expr(text) + "}";
    }
    case Kind::prevent_overflow:
      // Accepts either a boolean or an object giving a margin in whole numbers up to the uint32
      // maximum.
      if (v.is_boolean()) return std::string("quibrel::PreventOverflow{") + (v.get<bool>() ? "true" : "false") + "}";
      if (v.is_object()) {
        only_keys(v, {"width", "height"}, where, key);
        if (!v.contains("width") || !v.contains("height")) bad(where, key, "a margin needs width and height");
        return "quibrel::PreventOverflow{quibrel::OverflowMargin{" +
               std::to_string(whole_of(v["width"], std::numeric_limits<std::uint32_t>::max(), where, key)) + "u, " +
               std::to_string(whole_of(v["height"], std::numeric_limits<std::uint32_t>::max(), where, key)) + "u}}";
      }
      // bad does not return, so this case never falls into the next.
      bad(where, key, "expected true, false or {\"width\": n, \"height\": n}");
    case Kind::theme:
      return one_of(v, {{"light", "quibrel::WindowTheme::light"}, {"dark", "quibrel::WindowTheme::dark"}}, where, key);
    case Kind::title_bar_style:
      return one_of(v,
                    {{"visible", "quibrel::TitleBarStyle::visible"},
                     {"transparent", "quibrel::TitleBarStyle::transparent"},
                     {"overlay", "quibrel::TitleBarStyle::overlay"}},
                    where, key);
    case Kind::position:
      if (!v.is_object()) bad(where, key, "expected {\"x\": n, \"y\": n}");
      only_keys(v, {"x", "y"}, where, key);
      if (!v.contains("x") || !v.contains("y")) bad(where, key, "a position needs x and y");
      return "quibrel::LogicalPosition{" + number_of(v["x"], where, key) + ", " + number_of(v["y"], where, key) + "}";
    case Kind::effects: {
      if (!v.is_object()) bad(where, key, "expected an object of window effects");
      only_keys(v, {"effects", "state", "radius", "color"}, where, key);
      // Builds an immediately invoked lambda: {"effects": ["blur"], "radius": 4} gives a lambda
      // that adds the effect, sets radius and returns e; null or absent state, radius and color
      // stay unset.
      std::string out = "[] { quibrel::WindowEffects e; ";
      if (v.contains("effects")) {
        if (!v["effects"].is_array()) bad(where, key, "effects must be a list of texts");
        for (const auto& e : v["effects"]) out += "e.effects.emplace_back(" + text_of(e, where, key) + "); ";
      }
      if (v.contains("state") && !v["state"].is_null()) out += "e.state = " + text_of(v["state"], where, key) + "; ";
      if (v.contains("radius") && !v["radius"].is_null()) out += "e.radius = " + number_of(v["radius"], where, key) + "; ";
      if (v.contains("color") && !v["color"].is_null()) out += "e.color = " + color_of(v["color"], where, key) + "; ";
      return out + "return e; }()";
    }
    case Kind::proxy_url: {
      if (!v.is_string() || !std::regex_match(v.get<std::string>(), std::regex("(http|socks5)://[^\\s/]+(/.*)?"))) {
        bad(where, key, "expected an http:// or socks5:// address");
      }
      return string_expr(v.get<std::string>());
    }
    case Kind::color:
      return color_of(v, where, key);
    case Kind::throttling:
      return one_of(v,
                    {{"disabled", "quibrel::BackgroundThrottling::disabled"},
                     {"suspend", "quibrel::BackgroundThrottling::suspend"},
                     {"throttle", "quibrel::BackgroundThrottling::throttle"}},
                    where, key);
    case Kind::scroll_bar_style:
      return one_of(v,
                    {{"default", "quibrel::ScrollBarStyle::standard"},
                     {"fluentOverlay", "quibrel::ScrollBarStyle::fluent_overlay"}},
                    where, key);
    case Kind::store_identifier: {
      // Exactly 16 entries, each a whole number from 0 to 255.
      if (!v.is_array() || v.size() != 16) bad(where, key, "expected a list of 16 bytes");
      std::string out = "std::array<std::uint8_t, 16>{";
      for (std::size_t i = 0; i < 16; ++i) out += (i ? ", " : "") + std::to_string(whole_of(v[i], 255, where, key));
      return out + "}";
    }
  }
  // Reached only by a kind that the switch does not return from.
  bad(where, key, "unhandled kind");
}

// Kinds listed here reject null; "title" is a text setting whose absence window_function handles
// before this check.
bool is_optional(Kind kind) {
  switch (kind) {
    case Kind::text:
    case Kind::flag:
    case Kind::url:
    case Kind::number:
    case Kind::title_bar_style:
    case Kind::scroll_bar_style:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::vector<std::string_view> window_setting_keys() {
  std::vector<std::string_view> keys;
  for (const auto& s : settings()) keys.push_back(s.key);
  return keys;
}

std::string window_function(std::string_view function_name, const json& window, std::string_view where) {
  if (!window.is_object()) throw GenError(std::string(where) + ": a window definition must be an object");
  // std::less<> allows lookups with the string_view keys without building strings.
  std::set<std::string, std::less<>> known;
  for (const auto& s : settings()) known.emplace(s.key);
  for (const auto& [name, value] : window.items()) {
    if (!known.contains(name)) throw GenError(std::string(where) + ": unknown window setting \"" + name + "\"");
  }

  std::string out = "quibrel::WindowDefinition " + std::string(function_name) + "() {\n  quibrel::WindowDefinition w;\n";
  for (const auto& s : settings()) {
    const bool named = window.contains(s.key);
    // A member given explicitly as null arrives here as null, just like a null default.
    const json& v = named ? window[std::string(s.key)] : s.fallback;
    std::string rhs;
    // Only an absent title gets the shell's default; "title": null still fails, as text is not
    // optional.
    if (s.key == "title" && !named) {
      rhs = "quibrel::kDefaultWindowTitle";
    } else if (v.is_null()) {
      // For example "width": null throws, while "x": null becomes std::nullopt.
      if (!is_optional(s.kind)) bad(where, s.key, "may not be null");
      rhs = "std::nullopt";
    } else {
      rhs = value_of(s, v, where);
    }
    // Every table entry is assigned, so the generated definition sets every member whether given
    // or not.
    out += "  w." + std::string(s.key) + " = " + rhs + ";\n";
  }
  out += "  return w;\n}\n";
  return out;
}

}  // namespace context_gen
