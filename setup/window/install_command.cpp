#include "window/install_command.h"

#include <utility>

namespace quibrel::window {

asio::awaitable<void> install_command(shell::ReplyChannel reply, shell::TaskRuntime& runtime,
                                      std::function<Status()> job) {
  // Named before the co_await: GCC 12 may destroy temporaries of a co_await
  // expression twice.
  auto handle = runtime.spawn_blocking(std::move(job));
  auto joining = std::move(handle).join();
  auto joined = co_await std::move(joining);
  if (!joined.ok()) {
    reply.reject(joined.error().text());
    co_return;
  }
  reply.answer(joined.value());
}

}  // namespace quibrel::window
