#pragma once
// The task runtime: coroutine tasks on a few worker threads, and a separate
// pool for blocking work that starts a thread whenever none is free, so a
// blocking job never waits for another one and never holds a worker.

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace quibrel::shell {

using TaskId = std::uint64_t;  // positive, unique within a runtime

// The names of the runtime's threads, in fault reports and for the system.
inline constexpr char kWorkerThreadName[] = "quibrel-worker";
inline constexpr char kBlockingThreadName[] = "quibrel-block";

// Why a blocking job gave no value.
struct JoinError {
  enum class Kind { Cancelled, Panicked };
  Kind kind = Kind::Cancelled;
  TaskId id = 0;
  // The fault's message, when it had one that is text.
  std::optional<std::string> message;

  // "task N was cancelled", "task N panicked with message \"...\"" or "task N panicked".
  std::string text() const;
};

template <class T>
class JoinResult {
 public:
  // A result not yet filled in reads as a cancellation (asio's completion
  // machinery needs one).
  JoinResult() : state_(std::in_place_index<1>, JoinError{}) {}
  JoinResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  JoinResult(JoinError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const noexcept { return state_.index() == 0; }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const JoinError& error() const& { return std::get<1>(state_); }

 private:
  std::variant<T, JoinError> state_;
};

namespace detail {

// What a finished blocking job leaves for its joiner, with the joiner's
// completion if it is already waiting.
template <class T>
class JoinState {
 public:
  explicit JoinState(TaskId id) : id_(id) {}
  TaskId id() const { return id_; }

  void complete(JoinResult<T> result) {
    std::unique_ptr<Waiter> waiter;
    {
      std::lock_guard lock(mutex_);
      if (result_ || done_) return;
      result_.emplace(std::move(result));
      waiter = std::move(waiter_);
    }
    if (waiter) waiter->resume(take());
  }

  template <class Handler>
  void wait(Handler handler, asio::any_io_executor fallback) {
    std::unique_lock lock(mutex_);
    if (result_) {
      lock.unlock();
      auto executor = asio::get_associated_executor(handler, fallback);
      asio::post(executor, [h = std::move(handler), r = take()]() mutable { std::move(h)(std::move(r)); });
      return;
    }
    waiter_ = std::make_unique<WaiterFor<Handler>>(std::move(handler), std::move(fallback));
  }

 private:
  struct Waiter {
    virtual ~Waiter() = default;
    virtual void resume(JoinResult<T> result) = 0;
  };
  template <class Handler>
  struct WaiterFor final : Waiter {
    WaiterFor(Handler h, asio::any_io_executor fallback) : handler(std::move(h)), executor(std::move(fallback)) {}
    void resume(JoinResult<T> result) override {
      auto target = asio::get_associated_executor(handler, executor);
      asio::post(target, [h = std::move(handler), r = std::move(result)]() mutable { std::move(h)(std::move(r)); });
    }
    Handler handler;
    asio::any_io_executor executor;
  };

  JoinResult<T> take() {
    done_ = true;
    JoinResult<T> r = std::move(*result_);
    result_.reset();
    return r;
  }

  TaskId id_;
  std::mutex mutex_;
  std::optional<JoinResult<T>> result_;
  bool done_ = false;
  std::unique_ptr<Waiter> waiter_;
};

}  // namespace detail

// GCC 12 may destroy a temporary of a co_await expression twice: name every
// value with a destructor (the job, the handle, the awaitable) before the
// co_await, as in
//     auto handle = runtime.spawn_blocking(std::move(job));
//     auto joining = std::move(handle).join();
//     auto result = co_await std::move(joining);

// The join handle of one blocking job. Dropping it detaches the job: it runs
// to its end and its result is released.
template <class T>
class JoinHandle {
 public:
  JoinHandle(std::shared_ptr<detail::JoinState<T>> state, asio::any_io_executor executor)
      : state_(std::move(state)), executor_(std::move(executor)) {}

  TaskId id() const { return state_->id(); }

  // Waits for the job without holding the thread: the awaiting task is
  // suspended and resumed on its own executor when the job has ended.
  asio::awaitable<JoinResult<T>> join() && {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(JoinResult<T>)>(
        [state = std::move(state_), executor = executor_](auto handler) mutable {
          state->wait(std::move(handler), executor);
        },
        asio::use_awaitable);
  }

 private:
  std::shared_ptr<detail::JoinState<T>> state_;
  asio::any_io_executor executor_;
};

class TaskRuntime {
 public:
  // Starts a thread; gives false with errno-style code in `error` when the
  // system refuses. A seam for tests; the default uses std::thread.
  using ThreadStarter = std::function<bool(std::function<void()> body, int& error)>;

  struct Options {
    unsigned worker_threads = 0;  // 0: one per processor, at least 2
    ThreadStarter start_thread;   // empty: std::thread, detached
  };

  TaskRuntime();
  explicit TaskRuntime(Options options);
  // Stops the runtime: blocking jobs not yet started are cancelled, running
  // ones are waited for, then the workers finish what they hold and end.
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  asio::any_io_executor executor() const;

  // Runs a coroutine task on the workers, detached. A fault inside it ends
  // only that task (it has been reported where it was raised).
  TaskId spawn(asio::awaitable<void> task);

  // Hands a blocking function to the blocking pool. A fault inside it
  // becomes the join failure "task N panicked ...". When the system cannot
  // start a thread for it, a fault "OS can't spawn worker thread: ..." is
  // raised in the caller.
  template <class F>
  auto spawn_blocking(F fn) {
    using R = std::invoke_result_t<F&>;
    using T = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    auto state = std::make_shared<detail::JoinState<T>>(next_id());
    submit_blocking(
        state->id(),
        [state, fn = std::move(fn)]() mutable -> std::function<void()> {
          if constexpr (std::is_void_v<R>) {
            fn();
            return [state] { state->complete(JoinResult<T>(std::monostate{})); };
          } else {
            auto shared = std::make_shared<T>(fn());
            return [state, shared] { state->complete(JoinResult<T>(std::move(*shared))); };
          }
        },
        [state](JoinError error) { state->complete(JoinResult<T>(std::move(error))); });
    return JoinHandle<T>(std::move(state), executor());
  }

  // From now on, blocking jobs that have not started, and new ones, are
  // cancelled; running ones go on.
  void stop_blocking();

  // Threads the blocking pool has started so far and still has.
  std::size_t blocking_threads() const;

 private:
  struct Impl;
  TaskId next_id();
  // `run` runs the job and gives what hands its result to the joiner; `fail`
  // hands a join failure instead when the job faults or never runs.
  using BlockingRun = std::function<std::function<void()>()>;
  using BlockingFail = std::function<void(JoinError)>;
  void submit_blocking(TaskId id, BlockingRun run, BlockingFail fail);

  std::unique_ptr<Impl> impl_;
};

// The shell's runtime, created on first use and kept until the process ends.
TaskRuntime& task_runtime();

}  // namespace quibrel::shell
