/*
 * Gives each page call one shared answer state: the channel and the shell's own hold through
 * ReplyChannelAccess point to one State, whose taken flag lets the first send through and drops
 * every later one. When the last holder lets go unanswered, the State's destructor rejects the
 * call itself; encode_reply wraps an answer as the bridge's JSON text.
 */
#include "shell/invoke.h"

#include "shell/reply_access.h"

#include <atomic>
#include <utility>

namespace quibrel::shell {

struct ReplyChannel::State {
  State(std::string c, Sink s) : command(std::move(c)), sink(std::move(s)) {}
  // The last holder lets go: a call that nobody answered is rejected.
  ~State() {
    // Setting taken here blocks any later send; an empty sink gets no rejection.
    if (!taken.exchange(true) && sink) {
      sink(false, nlohmann::json("Command " + command + " ended without a reply"));
    }
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  bool send(bool resolved, nlohmann::json value) {
    // Test and set in one atomic step, so two threads answering at once deliver only once.
    if (taken.exchange(true)) return false;
    sink(resolved, std::move(value));
    return true;
  }

  std::string command;
  Sink sink;
  std::atomic<bool> taken{false};
};

ReplyChannel::ReplyChannel(std::string command, Sink sink)
    : state_(std::make_shared<State>(std::move(command), std::move(sink))) {}

void ReplyChannel::resolve(nlohmann::json value) {
  if (state_) state_->send(true, std::move(value));
}

void ReplyChannel::reject(nlohmann::json value) {
  if (state_) state_->send(false, std::move(value));
}

void ReplyChannel::answer(const Status& outcome) {
  if (outcome.ok()) {
    resolve(nullptr);
  } else {
    reject(outcome.message().text);
  }
}

// A moved-from channel has no state and counts as answered.
bool ReplyChannel::answered() const { return !state_ || state_->taken.load(); }

std::shared_ptr<ReplyChannel::State> ReplyChannelAccess::share(const ReplyChannel& channel) {
  return channel.state_;
}

bool ReplyChannelAccess::send(const std::shared_ptr<ReplyChannel::State>& state, bool resolved,
                              nlohmann::json value) {
  return state->send(resolved, std::move(value));
}

std::string encode_reply(bool resolved, const nlohmann::json& value) {
  nlohmann::json envelope = {{"ok", resolved}, {"value", value}};
  return envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quibrel::shell
