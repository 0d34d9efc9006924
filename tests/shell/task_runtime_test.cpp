/*
 * Runs work on TaskRuntime in its two ways and checks the results. `spawn` runs a coroutine on the
 * worker threads and returns only an id. `spawn_blocking` runs a plain function on a separate pool
 * of blocking threads and returns a JoinHandle, whose join is awaited inside a coroutine. `run_on`
 * and `join` let the test thread wait for that coroutine through a future.
 */
#include "shell/task_runtime.h"

#include "common/fault.h"
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <cerrno>
#include <future>
#include <string>
#include <thread>

namespace quibrel::shell {
namespace {

// Runs a coroutine on the runtime and waits for its value.
template <class T>
T run_on(TaskRuntime& runtime, asio::awaitable<T> task) {
  // `get()` blocks the test thread until the coroutine ends on the runtime's executor, and
  // rethrows any exception the coroutine let escape.
  return asio::co_spawn(runtime.executor(), std::move(task), asio::use_future).get();
}

template <class T>
asio::awaitable<JoinResult<T>> join(JoinHandle<T> handle) {
  auto joining = std::move(handle).join();
  co_return co_await std::move(joining);
}

TEST(TaskRuntime, GivesPositiveDistinctIds) {
  TaskRuntime runtime;
  auto a = runtime.spawn_blocking([] { return 1; });
  auto b = runtime.spawn_blocking([] { return 2; });
  // `spawn` returns a bare TaskId, yet it is compared with `spawn_blocking` ids below, so both
  // kinds of task draw from one sequence of ids.
  const TaskId c = runtime.spawn([]() -> asio::awaitable<void> { co_return; }());
  EXPECT_GT(a.id(), 0u);
  EXPECT_NE(a.id(), b.id());
  EXPECT_NE(b.id(), c);
  EXPECT_EQ(run_on(runtime, join(std::move(a))).value(), 1);
  EXPECT_EQ(run_on(runtime, join(std::move(b))).value(), 2);
}

// The thread's name in fault reports, then as the system keeps it (a name
// the system refused would leave the thread unnamed there).
std::string both_names() { return current_thread_name() + "|" + platform::current_system_thread_name(); }

asio::awaitable<std::string> names_on_a_worker() { co_return both_names(); }

TEST(TaskRuntime, BlockingJobRunsOffTheWorkers) {
  TaskRuntime runtime;
  auto job = runtime.spawn_blocking([] { return both_names(); });
  // A blocking job sees the block name both in fault reports and in the system, so the system
  // accepted that name; a task on a worker sees the worker name.
  EXPECT_EQ(run_on(runtime, join(std::move(job))).value(), "quibrel-block|quibrel-block");
  EXPECT_EQ(run_on(runtime, names_on_a_worker()), "quibrel-worker|quibrel-worker");
}

TEST(TaskRuntime, StartsAThreadWhenNoneIsFree) {
  TaskRuntime runtime;
  std::promise<void> first_running;
  std::promise<void> release_first;
  auto first = runtime.spawn_blocking([&] {
    first_running.set_value();
    release_first.get_future().wait();
  });
  // Waiting here makes sure the first job holds its thread before the second is spawned; without
  // it, the second job could take that same thread.
  first_running.get_future().wait();

  // The first job holds its thread: the second can only end on a new one.
  auto second = runtime.spawn_blocking([] { return 7; });
  EXPECT_EQ(run_on(runtime, join(std::move(second))).value(), 7);
  // Two threads: the pool grew by one instead of queuing the second job behind the blocked first.
  EXPECT_EQ(runtime.blocking_threads(), 2u);

  release_first.set_value();
  EXPECT_TRUE(run_on(runtime, join(std::move(first))).ok());

  // Both threads are free again: a third job takes one of them.
  auto third = runtime.spawn_blocking([] { return 8; });
  EXPECT_EQ(run_on(runtime, join(std::move(third))).value(), 8);
  // Still two: an idle thread is reused and no third thread is started.
  EXPECT_EQ(runtime.blocking_threads(), 2u);
}

TEST(TaskRuntime, JoinFailureTexts) {
  TaskRuntime runtime;
  struct Case {
    const char* name;
    std::function<void()> job;
    std::string expected_tail;
  };
  const Case cases[] = {
      {"fault with text", [] { throw Fault{"boom"}; }, " panicked with message \"boom\""},
      {"fault without text", [] { throw Fault{std::nullopt}; }, " panicked"},
      {"fault with bytes that are not text", [] { throw Fault{std::string("\xff\xfe")}; }, " panicked"},
      {"escapes", [] { throw Fault{std::string("a\\b\"c\td\re\nf") + '\0' + "g"}; },
       " panicked with message \"a\\\\b\\\"c\\td\\re\\nf\\0g\""},
      {"unprintable and combining", [] { throw Fault{"x\x01y\u0301z\u00e7"}; },
       " panicked with message \"x\\u{1}y\\u{301}z\u00e7\""},
      {"other exception", [] { throw std::runtime_error("lost"); }, " panicked with message \"lost\""},
  };
  for (const auto& c : cases) {
    auto handle = runtime.spawn_blocking(c.job);
    // The id is read before the handle is moved into `join`, which consumes it.
    const TaskId id = handle.id();
    auto result = run_on(runtime, join(std::move(handle)));
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().text(), "task " + std::to_string(id) + c.expected_tail) << c.name;
  }
}

TEST(TaskRuntime, StoppedPoolCancelsNewJobs) {
  TaskRuntime runtime;
  // With the blocking pool stopped first, the job is never run: its join reports Cancelled, and
  // `ran` stays false.
  runtime.stop_blocking();
  bool ran = false;
  auto handle = runtime.spawn_blocking([&] { ran = true; });
  const TaskId id = handle.id();
  auto result = run_on(runtime, join(std::move(handle)));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, JoinError::Kind::Cancelled);
  EXPECT_EQ(result.error().text(), "task " + std::to_string(id) + " was cancelled");
  EXPECT_FALSE(ran);
}

TEST(TaskRuntime, ThreadThatCannotStartFaultsInTheCaller) {
  TaskRuntime::Options options;
  // This starter never starts a thread; it reports EAGAIN through its out-parameter and returns
  // false.
  options.start_thread = [](std::function<void()>, int& error) {
    error = EAGAIN;
    return false;
  };
  TaskRuntime runtime(options);
  auto task = [&]() -> asio::awaitable<std::string> {
    // The Fault is thrown synchronously by `spawn_blocking` inside the spawning coroutine, so the
    // catch turns its message into the task's value.
    try {
      auto handle = runtime.spawn_blocking([] {});
      co_return std::string("started");
    } catch (const Fault& fault) {
      co_return fault.message.value_or("");
    }
  };
  // Whatever the failed start writes to stderr is captured and thrown away.
  testing::internal::CaptureStderr();
  const std::string message = run_on(runtime, task());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(message, "OS can't spawn worker thread: Resource temporarily unavailable (os error 11)");
}

TEST(TaskRuntime, DroppedHandleLetsTheJobFinish) {
  TaskRuntime runtime;
  std::promise<int> done;
  { auto handle = runtime.spawn_blocking([&] { done.set_value(5); }); }
  EXPECT_EQ(done.get_future().get(), 5);
}

// Coroutine parameters live in the frame; a lambda's captures would not.
// Temporaries are named before the co_await (see the runtime's header).
asio::awaitable<void> await_gated_job(TaskRuntime& runtime, std::promise<void>& running,
                                      std::shared_future<void> release, std::promise<int>& answer) {
  // `running` is captured by reference and `release` by value; both live in the coroutine frame,
  // so they outlive the job.
  auto job = [&running, release] {
    running.set_value();
    release.wait();
    return 3;
  };
  auto handle = runtime.spawn_blocking(std::move(job));
  auto joining = std::move(handle).join();
  // Awaiting suspends this coroutine rather than blocking its worker thread until the job returns.
  auto result = co_await std::move(joining);
  answer.set_value(result.value());
}

asio::awaitable<void> signal(std::promise<void>& done) {
  done.set_value();
  co_return;
}

TEST(TaskRuntime, SpawnedTaskAwaitsBlockingJobWithoutHoldingAWorker) {
  TaskRuntime::Options options;
  // A single worker is what gives the test its point: if the waiting task held it, `signal` could
  // never run and the wait below would hang.
  options.worker_threads = 1;
  TaskRuntime runtime(options);
  std::promise<void> job_running;
  std::promise<void> release_job;
  std::promise<int> answer;
  // `share()` is needed because the job lambda copies `release`, and a plain future cannot be
  // copied.
  runtime.spawn(await_gated_job(runtime, job_running, release_job.get_future().share(), answer));
  job_running.get_future().wait();
  // The one worker is free while the task waits: another task runs now.
  std::promise<void> other_ran;
  runtime.spawn(signal(other_ran));
  other_ran.get_future().wait();
  // Release comes only after the other task has run, so the blocking job was still waiting the
  // whole time.
  release_job.set_value();
  EXPECT_EQ(answer.get_future().get(), 3);
}

}  // namespace
}  // namespace quibrel::shell
