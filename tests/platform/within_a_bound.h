#pragma once
// For tests whose fault would be a call that never returns.

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace quibrel::test {

// Runs `work` on a thread of its own and gives its result, or nothing when
// it has not ended within a bound: a call that blocks fails its case instead
// of holding the test program for ever (the thread is left behind, blocked,
// until the program ends).
template <class Work>
auto within_a_bound(Work work) -> std::optional<decltype(work())> {
  using Result = decltype(work());
  auto result = std::make_shared<std::promise<Result>>();
  std::future<Result> done = result->get_future();
  std::thread([result, work] { result->set_value(work()); }).detach();
  if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return std::nullopt;
  return done.get();
}

}  // namespace quibrel::test
