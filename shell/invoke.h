#pragma once
// One page call as the shell hands it to the program's invoke handler.

#include "common/outcome.h"
#include "shell/app.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace quibrel::shell {

// Answers the page's promise exactly once, from any thread: the shell hands
// the answer to the main loop. Later answers are ignored. A channel dropped
// without an answer rejects the call, so that no promise waits for ever.
class ReplyChannel {
 public:
  // Receives the one answer: resolved (true) or rejected (false), with its value.
  using Sink = std::function<void(bool resolved, nlohmann::json value)>;

  ReplyChannel(std::string command, Sink sink);
  ReplyChannel(ReplyChannel&&) noexcept = default;
  ReplyChannel& operator=(ReplyChannel&&) noexcept = default;
  ReplyChannel(const ReplyChannel&) = delete;
  ReplyChannel& operator=(const ReplyChannel&) = delete;
  ~ReplyChannel() = default;

  void resolve(nlohmann::json value);
  void reject(nlohmann::json value);
  // Success without a value resolves with null; a message rejects with its text.
  void answer(const Status& outcome);

  bool answered() const;

  struct State;

 private:
  friend class ReplyChannelAccess;
  std::shared_ptr<State> state_;
};

struct InvokeCall {
  std::string name;      // UTF-8, exactly as the page sent it
  nlohmann::json args;   // whatever the page sent; null when nothing
  AppHandle app;         // the application that owns the calling webview
  ReplyChannel reply;
};

}  // namespace quibrel::shell
