/*
 * Runs the install job on the runtime's pool for blocking work and awaits its join, then rejects
 * the reply with the join error's text or hands the job's Status to answer.
 */
#include "window/install_command.h"

#include <utility>

namespace quibrel::window {

asio::awaitable<void> install_command(shell::ReplyChannel reply, shell::TaskRuntime& runtime,
                                      std::function<Status()> job) {
  auto joined = co_await runtime.spawn_blocking(std::move(job)).join();
  if (!joined.ok()) {
    reply.reject(joined.error().text());
    co_return;
  }
  reply.answer(joined.value());
}

}  // namespace quibrel::window
