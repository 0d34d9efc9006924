#include "shell/task_runtime.h"

#include "common/fault.h"
#include "platform/system_error.h"

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <pthread.h>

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

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one code point; false for bytes that are not well-formed UTF-8.
bool next_code_point(std::string_view s, std::size_t& i, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  char32_t c = 0;
  if (b0 < 0x80) {
    out = b0;
    ++i;
    return true;
  }
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    c = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    c = b0 & 0x0Fu;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    c = b0 & 0x07u;
  } else {
    return false;
  }
  if (i + len > s.size()) return false;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    c = (c << 6) | (b & 0x3Fu);
  }
  const char32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  out = c;
  i += len;
  return true;
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t c;
    if (!next_code_point(s, i, c)) return false;
  }
  return true;
}

struct Range {
  char32_t first, last;
};

// Combining marks: shown escaped so that they cannot join the quote before them.
constexpr Range kCombining[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0711, 0x0711},
    {0x0730, 0x074A}, {0x07A6, 0x07B0}, {0x07EB, 0x07F3}, {0x0816, 0x082D}, {0x0859, 0x085B},
    {0x08D3, 0x08E1}, {0x08E3, 0x0903}, {0x093A, 0x093C}, {0x093E, 0x094F}, {0x0951, 0x0957},
    {0x0962, 0x0963}, {0x0981, 0x0983}, {0x09BC, 0x09BC}, {0x09BE, 0x09CD}, {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200C, 0x200C},
    {0x20D0, 0x20FF}, {0x302A, 0x302F}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    {0x1D165, 0x1D169}, {0x1D16D, 0x1D172}, {0xE0100, 0xE01EF},
};

// Characters that print nothing visible: controls, format characters,
// separators other than the space, and the non-characters.
constexpr Range kUnprintable[] = {
    {0x0000, 0x001F}, {0x007F, 0x00A0}, {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},
    {0x115F, 0x1160}, {0x1680, 0x1680}, {0x180E, 0x180E}, {0x2000, 0x200B}, {0x200D, 0x200F},
    {0x2028, 0x202F}, {0x205F, 0x206F}, {0x3000, 0x3000}, {0x3164, 0x3164}, {0xD800, 0xF8FF},
    {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0xFFFE, 0xFFFF}, {0xE0000, 0xE0FFF},
    {0xF0000, 0x10FFFF},
};

template <std::size_t N>
bool in(const Range (&ranges)[N], char32_t c) {
  return std::any_of(std::begin(ranges), std::end(ranges),
                     [c](const Range& r) { return c >= r.first && c <= r.last; });
}

std::string hex(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(c));
  return buffer;
}

void name_this_thread(const char* name) {
  set_current_thread_name(name);
  pthread_setname_np(pthread_self(), name);
}

}  // namespace

std::string escape_fault_message(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (std::size_t i = 0; i < message.size();) {
    char32_t c;
    if (!next_code_point(message, i, c)) {
      c = 0xFFFD;
      ++i;
    }
    switch (c) {
      case U'\\': out += "\\\\"; continue;
      case U'"': out += "\\\""; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\0': out += "\\0"; continue;
      default: break;
    }
    if (in(kUnprintable, c) || in(kCombining, c)) {
      out += "\\u{" + hex(c) + "}";
    } else {
      append_utf8(out, c);
    }
  }
  return out;
}

std::string JoinError::text() const {
  std::string out = "task " + std::to_string(id);
  if (kind == Kind::Cancelled) return out + " was cancelled";
  if (message && valid_utf8(*message)) {
    return out + " panicked with message \"" + escape_fault_message(*message) + "\"";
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
    name_this_thread("quibrel-blocking");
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
      name_this_thread("quibrel-worker");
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
