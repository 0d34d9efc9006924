#pragma once
// The asynchronous install command: the install job runs on the runtime's
// pool for blocking work while the command's task waits without holding a
// worker, then the page is answered once.

#include <functional>

#include <asio/awaitable.hpp>

#include "common/outcome.h"
#include "shell/invoke.h"
#include "shell/task_runtime.h"

namespace quibrel::window {

// Resolves the reply with null after a successful job, rejects it with the
// job's message, or with the runtime's join-failure text when the job faulted
// or was cancelled.
asio::awaitable<void> install_command(shell::ReplyChannel reply, shell::TaskRuntime& runtime,
                                      std::function<Status()> job);

}  // namespace quibrel::window
