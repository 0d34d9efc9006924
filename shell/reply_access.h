#pragma once
// The shell's own hold on a call's reply channel: it answers a call that the
// invoke handler declined, after the handler has let the call go.

#include "shell/invoke.h"

#include <memory>
#include <string>

namespace quibrel::shell {

class ReplyChannelAccess {
 public:
  static std::shared_ptr<ReplyChannel::State> share(const ReplyChannel& channel);
  // False when the call was answered already.
  static bool send(const std::shared_ptr<ReplyChannel::State>& state, bool resolved,
                   nlohmann::json value);
};

// The text that carries one answer to the page's bridge: {"ok":..,"value":..}.
// Text that is not UTF-8 is replaced, never thrown on.
std::string encode_reply(bool resolved, const nlohmann::json& value);

}  // namespace quibrel::shell
