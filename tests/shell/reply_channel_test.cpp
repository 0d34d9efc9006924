/*
 * Tests the reply channel that carries a handler's answer back to a page. The channel sends to its
 * callback at most once and turns a Status into null or its message. It rejects on its own when
 * dropped unanswered, naming its command. It can be shared through the access helper so the shell
 * can answer after a handler has let go, and it can be moved to and answered from another thread.
 * The JSON text made by encode_reply is checked separately.
 */
#include "shell/invoke.h"
#include "shell/reply_access.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace quibrel::shell {
namespace {

struct Recorded {
  bool resolved;
  nlohmann::json value;
};

// Every channel made here records into the same vector, in the order the answers are sent; the
// callback captures this, so the recorder must outlive its channels.
struct Recorder {
  std::vector<Recorded> answers;
  ReplyChannel channel(const std::string& command = "cmd") {
    return ReplyChannel(command, [this](bool resolved, nlohmann::json value) {
      answers.push_back({resolved, std::move(value)});
    });
  }
};

TEST(ReplyChannel, AnswersOnceOnly) {
  Recorder r;
  {
    // Only the first resolve counts: the later reject and resolve, and the channel's destruction
    // at the brace, add nothing.
    ReplyChannel channel = r.channel();
    channel.resolve("0.1.44");
    channel.reject("late");
    channel.resolve(nullptr);
    EXPECT_TRUE(channel.answered());
  }
  ASSERT_EQ(r.answers.size(), 1u);
  EXPECT_TRUE(r.answers[0].resolved);
  EXPECT_EQ(r.answers[0].value, "0.1.44");
}

TEST(ReplyChannel, OutcomesBecomeNullOrTheMessage) {
  Recorder r;
  r.channel().answer(success());
  r.channel().answer(Status(OutcomeMessage{"kurulan uygulama bulunamadı"}));
  ASSERT_EQ(r.answers.size(), 4u - 2u);
  EXPECT_TRUE(r.answers[0].resolved);
  EXPECT_TRUE(r.answers[0].value.is_null());
  EXPECT_FALSE(r.answers[1].resolved);
  EXPECT_EQ(r.answers[1].value, "kurulan uygulama bulunamadı");
}

TEST(ReplyChannel, DroppedWithoutAnswerRejects) {
  Recorder r;
  { ReplyChannel channel = r.channel("install"); }
  ASSERT_EQ(r.answers.size(), 1u);
  EXPECT_FALSE(r.answers[0].resolved);
  EXPECT_EQ(r.answers[0].value, "Command install ended without a reply");
}

TEST(ReplyChannel, ShellAnswersAfterTheHandlerLetGo) {
  Recorder r;
  ReplyChannel channel = r.channel("Version");
  // The shared reference keeps the sink alive, so moving the channel out and destroying it sends
  // nothing; the answer goes out only through send, and resetting the share adds no second answer.
  auto held = ReplyChannelAccess::share(channel);
  { ReplyChannel taken = std::move(channel); }  // the handler declined and released the call
  EXPECT_TRUE(r.answers.empty());
  EXPECT_TRUE(ReplyChannelAccess::send(held, false, "Command Version not found"));
  held.reset();
  ASSERT_EQ(r.answers.size(), 1u);
  EXPECT_EQ(r.answers[0].value, "Command Version not found");
}

TEST(ReplyChannel, AnswerFromAWorkerThread) {
  std::promise<std::thread::id> answered_on;
  // The callback runs on whichever thread answers, so the recorded id must equal the worker's.
  ReplyChannel channel("install", [&](bool, nlohmann::json) { answered_on.set_value(std::this_thread::get_id()); });
  std::thread worker([c = std::move(channel)]() mutable { c.resolve(nullptr); });
  const auto worker_id = worker.get_id();
  worker.join();
  EXPECT_EQ(answered_on.get_future().get(), worker_id);
}

TEST(ReplyEncoding, CarriesTheValueAsJson) {
  struct Case {
    bool resolved;
    nlohmann::json value;
    const char* text;
  };
  // A string holding invalid UTF-8 is encoded with the replacement character in place of the bad
  // byte rather than failing.
  const Case cases[] = {
      {true, nullptr, R"({"ok":true,"value":null})"},
      {true, "0.1.44", R"({"ok":true,"value":"0.1.44"})"},
      {false, "a \"quoted\"\nline", R"({"ok":false,"value":"a \"quoted\"\nline"})"},
      {false, std::string("bad \xff byte"), "{\"ok\":false,\"value\":\"bad \xEF\xBF\xBD byte\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_reply(c.resolved, c.value), c.text);
}

}  // namespace
}  // namespace quibrel::shell
