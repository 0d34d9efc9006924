/*
 * Checks one command call from a page against the allowed-command and denied-command tables of a
 * CommandAccessPolicy. check_command first lets the program's own commands from the local origin
 * through unchecked, unless the policy asks for them to be checked. It then refuses on any denial
 * whose origin fits, and finally gathers every allowed grant whose origin fits and whose webview
 * or window globs match the call's labels.
 */
#include "context/permissions.h"

namespace quibrel {
namespace {

// A local grant fits only local calls; a remote grant fits a remote call whose URL matches one of
// its globs, so a remote grant with no URL globs fits no call.
bool origin_matches(const CommandGrant& grant, const CallOrigin& origin) {
  if (grant.origin == CommandGrant::OriginKind::local) return origin.local;
  if (origin.local) return false;
  for (const auto& url : grant.remote_urls) {
    if (url.matches(origin.url)) return true;
  }
  return false;
}

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  for (const auto& p : patterns) {
    if (p.matches(label)) return true;
  }
  return false;
}

}  // namespace

std::string command_refusal_text(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

Outcome<std::vector<const CommandGrant*>> check_command(const CommandAccessPolicy& policy,
                                                        const CommandCall& call) {
  const bool shell_command = call.name.starts_with(kShellCommandPrefix);
  // Names starting with "plugin:" are shell commands and are checked even from the local origin.
  if (!shell_command && call.origin.local && !policy.own_commands_checked) {
    return std::vector<const CommandGrant*>{};
  }
  const OutcomeMessage refused{command_refusal_text(call.name)};

  // A denial of the call's origin wins, whatever the labels.
  if (const auto denied = policy.denied_commands.find(std::string(call.name));
      denied != policy.denied_commands.end()) {
    for (const auto& grant : denied->second) {
      if (origin_matches(grant, call.origin)) return refused;
    }
  }

  std::vector<const CommandGrant*> grants;
  if (const auto allowed = policy.allowed_commands.find(std::string(call.name));
      allowed != policy.allowed_commands.end()) {
    for (const auto& grant : allowed->second) {
      if (origin_matches(grant, call.origin) &&
          (any_matches(grant.webviews, call.webview_label) || any_matches(grant.windows, call.window_label))) {
        grants.push_back(&grant);
      }
    }
  }
  // An empty list here means refusal; only the early return at the top yields an empty success.
  if (grants.empty()) return refused;
  return grants;
}

}  // namespace quibrel
