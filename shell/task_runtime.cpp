#include "shell/task_runtime.h"

#include "common/fault.h"
#include "common/text.h"
#include "platform/system_error.h"
#include "platform/thread.h"

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace quibrel::shell {
namespace {

// Well-formed UTF-8 survives the trip through UTF-16 unchanged; anything else
// comes back with replacement characters.
bool valid_utf8(std::string_view s) { return utf16_to_utf8_strict(utf8_to_utf16(s)) == s; }

}  // namespace

std::string JoinError::text() const {
  std::string out = "task " + std::to_string(id);
  if (kind == Kind::Cancelled) return out + " was cancelled";
  if (message && valid_utf8(*message)) {
    return out + " panicked with message " + quoted_with_escapes(*message);
  }
  return out + " panicked";
}

struct TaskRuntime::Impl {
  explicit Impl(Options o) : options(std::move(o)), guard(asio::make_work_guard(context)) {}

  struct Job {
    TaskId id;
    BlockingRun run;
    BlockingFail fail;
  };

  // Runs the job; the result is handed on only after the thread has counted
  // itself idle, so that whoever sees the result and asks for more work is
  // sure to find this thread free.
  void run_job(Job& job) {
    std::function<void()> deliver;
    try {
      deliver = job.run();
    } catch (const Fault& fault) {
      deliver = [&job, e = JoinError{JoinError::Kind::Panicked, job.id, fault.message}] { job.fail(e); };
    } catch (const std::exception& error) {
      report_fault(error.what(), std::source_location::current());
      deliver = [&job, e = JoinError{JoinError::Kind::Panicked, job.id, std::string(error.what())}] {
        job.fail(e);
      };
    } catch (...) {
      deliver = [&job, e = JoinError{JoinError::Kind::Panicked, job.id, std::nullopt}] { job.fail(e); };
    }
    {
      std::lock_guard lock(mutex);
      ++idle;
    }
    deliver();
  }

  void blocking_thread(Job first) {
    platform::name_current_thread(kBlockingThreadName);
    std::optional<Job> job(std::move(first));
    while (job) {
      run_job(*job);
      job.reset();
      std::unique_lock lock(mutex);
      wake.wait(lock, [&] { return !queue.empty() || stopping_blocking; });
      if (!queue.empty()) {
        job.emplace(std::move(queue.front()));  // the submitter took this thread off `idle`
        queue.pop_front();
      } else {
        --idle;
        --threads;
        if (threads == 0) all_gone.notify_all();
      }
    }
  }

  Options options;
  asio::io_context context;
  asio::executor_work_guard<asio::io_context::executor_type> guard;
  std::vector<std::thread> workers;
  std::atomic<TaskId> next{1};

  mutable std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable all_gone;
  std::deque<Job> queue;
  std::size_t idle = 0;
  std::size_t threads = 0;
  bool stopping_blocking = false;
};

TaskRuntime::TaskRuntime() : TaskRuntime(Options{}) {}

TaskRuntime::TaskRuntime(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  unsigned count = impl_->options.worker_threads;
  if (count == 0) count = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < count; ++i) {
    impl_->workers.emplace_back([this] {
      platform::name_current_thread(kWorkerThreadName);
      impl_->context.run();
    });
  }
}

TaskRuntime::~TaskRuntime() {
  stop_blocking();
  {
    std::unique_lock lock(impl_->mutex);
    impl_->all_gone.wait(lock, [&] { return impl_->threads == 0; });
  }
  // The workers end once no task is left to run.
  impl_->guard.reset();
  for (auto& worker : impl_->workers) worker.join();
}

asio::any_io_executor TaskRuntime::executor() const { return impl_->context.get_executor(); }

TaskId TaskRuntime::next_id() { return impl_->next.fetch_add(1); }

TaskId TaskRuntime::spawn(asio::awaitable<void> task) {
  const TaskId id = next_id();
  asio::co_spawn(impl_->context, std::move(task), [](std::exception_ptr error) {
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const Fault&) {
      // reported where it was raised; it ends only this task
    } catch (const std::exception& e) {
      report_fault(e.what(), std::source_location::current());
    } catch (...) {
      report_fault("task ended by an unknown exception", std::source_location::current());
    }
  });
  return id;
}

void TaskRuntime::submit_blocking(TaskId id, BlockingRun run, BlockingFail fail) {
  Impl& impl = *impl_;
  std::unique_lock lock(impl.mutex);
  if (impl.stopping_blocking) {
    lock.unlock();
    fail(JoinError{JoinError::Kind::Cancelled, id, std::nullopt});
    return;
  }
  if (impl.idle > 0) {
    --impl.idle;
    impl.queue.push_back(Impl::Job{id, std::move(run), std::move(fail)});
    impl.wake.notify_one();
    return;
  }
  ++impl.threads;
  lock.unlock();

  auto job = std::make_shared<Impl::Job>(Impl::Job{id, std::move(run), std::move(fail)});
  std::function<void()> body = [&impl, job] { impl.blocking_thread(std::move(*job)); };
  int error = 0;
  bool started = false;
  if (impl.options.start_thread) {
    started = impl.options.start_thread(std::move(body), error);
  } else {
    try {
      std::thread(std::move(body)).detach();
      started = true;
    } catch (const std::system_error& e) {
      error = e.code().value();
    }
  }
  if (!started) {
    lock.lock();
    --impl.threads;
    if (impl.threads == 0) impl.all_gone.notify_all();
    lock.unlock();
    raise_fault("OS can't spawn worker thread: " + platform::system_error_text(error));
  }
}

void TaskRuntime::stop_blocking() {
  std::deque<Impl::Job> cancelled;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping_blocking = true;
    cancelled.swap(impl_->queue);
    // Threads that had been handed these jobs go back to idle and then end.
    impl_->idle += cancelled.size();
    impl_->wake.notify_all();
  }
  for (auto& job : cancelled) job.fail(JoinError{JoinError::Kind::Cancelled, job.id, std::nullopt});
}

std::size_t TaskRuntime::blocking_threads() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->threads;
}

TaskRuntime& task_runtime() {
  // Kept until the process ends: a blocking job may still be waiting for its
  // process when the application exits, and nothing may join it then.
  static TaskRuntime* runtime = new TaskRuntime();
  return *runtime;
}

}  // namespace quibrel::shell
