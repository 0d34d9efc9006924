/*
 * Exercises check_command against the compiled policy and against a policy built by hand, then
 * GlobPattern on its own. expect_verdict turns a CheckCase into a CommandCall, runs the check, and
 * sorts the result into three outcomes: granted (ok with at least one grant), unchecked (ok with
 * no grant) and refused (an error with a fixed ACL message). compiled_policy() keeps one context
 * in a function-local static shared by the tests; the hand-built test changes its own policy
 * between checks, so the order of its steps matters.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "context/application_context.h"

namespace {

using quibrel::CallOrigin;
using quibrel::check_command;
using quibrel::CommandAccessPolicy;
using quibrel::CommandCall;
using quibrel::CommandGrant;
using quibrel::GlobPattern;

const CommandAccessPolicy& compiled_policy() {
  static const quibrel::ApplicationContext context = quibrel::build_app_context(quibrel::compiled_asset_table());
  return context.access_policy;
}

// unchecked means the call passes without any grant to hand on.
enum class Verdict { granted, unchecked, refused };

struct CheckCase {
  const char* name;
  const char* window;
  CallOrigin origin;
  Verdict verdict;
};

// The webview label defaults to "main"; only the webview-pattern cases pass another. The
// CommandCall fields go name, webview, window, origin.
void expect_verdict(const CommandAccessPolicy& policy, const CheckCase& c, const char* webview = "main") {
  const auto result = check_command(policy, CommandCall{c.name, webview, c.window, c.origin});
  const std::string label = std::string(c.name) + " from window \"" + c.window + "\"" +
                            (c.origin.local ? "" : " at " + c.origin.url);
  switch (c.verdict) {
    case Verdict::granted:
      // ASSERT comes first so value() or message() is never read from the wrong kind of result.
      ASSERT_TRUE(result.ok()) << label;
      EXPECT_FALSE(result.value().empty()) << label;
      break;
    case Verdict::unchecked:
      ASSERT_TRUE(result.ok()) << label;
      EXPECT_TRUE(result.value().empty()) << label;
      break;
    case Verdict::refused:
      ASSERT_FALSE(result.ok()) << label;
      EXPECT_EQ(result.message().text, "Command " + std::string(c.name) + " not allowed by ACL") << label;
      break;
  }
}

TEST(PermissionCheck, CompiledPolicy) {
  const CallOrigin local = CallOrigin::local_origin();
  const CallOrigin remote = CallOrigin::remote("https://example.invalid/index.html");
  // A name counts as one of the program's own unless it starts with exactly "plugin:", so "",
  // "plug" and "PLUGIN:window|close" are all own commands: unchecked locally and refused remotely
  // while own_commands_checked is false.
  const CheckCase cases[] = {
      // The page's title bar and drag regions.
      {"plugin:window|close", "main", local, Verdict::granted},
      {"plugin:window|minimize", "main", local, Verdict::granted},
      {"plugin:window|start_dragging", "main", local, Verdict::granted},
      {"plugin:window|internal_toggle_maximize", "main", local, Verdict::granted},
      {"plugin:app|version", "main", local, Verdict::granted},
      // Shell commands without a key.
      {"plugin:window|maximize", "main", local, Verdict::refused},
      {"plugin:window|set_size", "main", local, Verdict::refused},
      {"plugin:window|toggle_maximize", "main", local, Verdict::refused},
      {"plugin:nothing|at_all", "main", local, Verdict::refused},
      {"plugin:", "main", local, Verdict::refused},
      // The pattern main matches the whole label, case for case.
      {"plugin:window|close", "Main", local, Verdict::refused},
      {"plugin:window|close", "mai", local, Verdict::refused},
      {"plugin:window|close", "main ", local, Verdict::refused},
      {"plugin:window|close", "mainx", local, Verdict::refused},
      {"plugin:window|close", "", local, Verdict::refused},
      // Every grant is local.
      {"plugin:window|close", "main", remote, Verdict::refused},
      // Keys match byte for byte.
      {"plugin:window|Close", "main", local, Verdict::refused},
      {"plugin:WINDOW|close", "main", local, Verdict::refused},
      {"plugin:window|close ", "main", local, Verdict::refused},
      // The program's own commands: unchecked from the local page, refused remotely.
      {"install", "main", local, Verdict::unchecked},
      {"version", "main", local, Verdict::unchecked},
      {"no_such_command", "main", local, Verdict::unchecked},
      {"install", "main", remote, Verdict::refused},
      {"version", "main", remote, Verdict::refused},
      // Not exactly "plugin:" in front: one of the program's own.
      {"PLUGIN:window|close", "main", local, Verdict::unchecked},
      {"plugin", "main", local, Verdict::unchecked},
      {"plug", "main", local, Verdict::unchecked},
      {"", "main", local, Verdict::unchecked},
      {"PLUGIN:window|close", "main", remote, Verdict::refused},
  };
  for (const auto& c : cases) expect_verdict(compiled_policy(), c);
}

TEST(PermissionCheck, GrantsTravelWithTheCall) {
  const auto result = check_command(compiled_policy(), CommandCall{"plugin:window|close", "main", "main",
                                                                   CallOrigin::local_origin()});
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result.value().size(), 1u);
  // The result holds pointers into the policy's own grant table, not copies, so the policy must
  // outlive the result; here it is the static.
  EXPECT_EQ(result.value()[0], &compiled_policy().allowed_commands.at("plugin:window|close")[0]);
}

// Only used with patterns that compile.
GlobPattern glob(const char* source) { return GlobPattern::compile(source).value(); }

TEST(PermissionCheck, DeniedTableRemoteGrantsWebviewPatternsAndCheckedOwnCommands) {
  CommandAccessPolicy policy;
  // Fields go origin kind, remote URL patterns, window patterns, webview patterns, scope id.
  CommandGrant local_main{CommandGrant::OriginKind::local, {}, {glob("main")}, {}, std::nullopt};
  CommandGrant remote_docs{CommandGrant::OriginKind::remote, {glob("https://docs.example.invalid/*")},
                           {glob("*")}, {}, std::nullopt};
  CommandGrant webview_only{CommandGrant::OriginKind::local, {}, {}, {glob("view-?")}, std::nullopt};
  policy.allowed_commands["plugin:window|close"] = {local_main, remote_docs};
  policy.allowed_commands["plugin:webview|print"] = {webview_only};
  policy.allowed_commands["install"] = {local_main};
  // The denied table reuses the remote_docs grant for the same key that allows through it.
  policy.denied_commands["plugin:window|close"] = {remote_docs};

  const CallOrigin local = CallOrigin::local_origin();
  const CallOrigin docs = CallOrigin::remote("https://docs.example.invalid/page");
  const CallOrigin other = CallOrigin::remote("https://other.example.invalid/page");
  // The denial for docs pages wins over their allowing grant; local calls are untouched by it.
  expect_verdict(policy, {"plugin:window|close", "main", docs, Verdict::refused});
  expect_verdict(policy, {"plugin:window|close", "main", local, Verdict::granted});
  // A webview pattern alone can grant, whatever the window.
  expect_verdict(policy, {"plugin:webview|print", "elsewhere", local, Verdict::granted}, "view-1");
  expect_verdict(policy, {"plugin:webview|print", "main", local, Verdict::refused}, "view-12");

  // Without the denial, remote_docs's window pattern "*" lets docs pages in from any window, while
  // other's URL matches no grant.
  policy.denied_commands.clear();
  expect_verdict(policy, {"plugin:window|close", "any", docs, Verdict::granted});
  expect_verdict(policy, {"plugin:window|close", "any", other, Verdict::refused});

  // With own commands checked, the local page's own commands need a key too.
  policy.own_commands_checked = true;
  // install now needs a key and has local_main; launch has none and is refused.
  expect_verdict(policy, {"install", "main", local, Verdict::granted});
  expect_verdict(policy, {"launch", "main", local, Verdict::refused});
}

// The whole text must match: * takes any run including none, ? one character, [...] a set with
// ranges and ! to negate, a ] first in a set is literal, and a backslash makes the next character
// literal.
TEST(GlobPattern, MatchesTheWholeText) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},     {"main", "Main", false},    {"main", "mai", false},
      {"main", "main2", false},   {"main", "", false},        {"", "", true},
      {"*", "", true},            {"*", "anything", true},    {"main-*", "main-2", true},
      {"main-*", "main", false},  {"*-view", "a-b-view", true}, {"a*b*c", "abxbc", true},
      {"a*b*c", "abxbd", false},  {"?", "x", true},           {"?", "", false},
      {"m?in", "main", true},     {"[mw]ain", "wain", true},  {"[mw]ain", "rain", false},
      {"[a-c]x", "bx", true},     {"[a-c]x", "dx", false},    {"[!a-c]x", "dx", true},
      {"[!a-c]x", "ax", false},   {"[]]", "]", true},         {"\\*", "*", true},
      {"\\*", "x", false},        {"[\\]]", "]", true},       {"**main", "main", true},
      // UTF-8 texts match character by character, not byte by byte.
      {"?", "é", true},           {"??", "é", false},         {"m?in", "mäin", true},
      {"?", "😀", true},          {"caf?", "café", true},     {"*?", "é", true},
      {"*é", "café", true},       {"é*", "éa", true},         {"[é]", "é", true},
      {"[!é]", "é", false},       {"[!a]", "é", true},        {"[a-z]", "é", false},
      {"[à-ÿ]x", "éx", true},     {"[à-ÿ]x", "Āx", false},    {"\\é", "é", true},
      // A byte that begins no character is one character of its own.
      {"?", "\xe9", true},        {"é", "\xe9", false},       {"??", "\xc3", false},
      {"a?b", "a\xc3" "b", true},    {"[\xe9]", "\xe9", true},   {"[\xe9]", "é", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glob(c.pattern).matches(c.text), c.matches) << c.pattern << " vs \"" << c.text << '"';
  }
  // An unclosed set, a trailing backslash and an escape inside an unclosed set all fail to
  // compile.
  for (const char* bad : {"main[", "[a-", "trailing\\", "[\\"}) {
    EXPECT_FALSE(GlobPattern::compile(bad).ok()) << bad;
  }
}

}  // namespace
