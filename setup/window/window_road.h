#pragma once
// The window road of the process entry: the application is prepared with the
// setup hook and the command dispatcher, the context is built on a thread of
// its own, and the shell's main loop takes over the main thread for good.

#include <cstddef>
#include <functional>

#include "context/application_context.h"

namespace quibrel::window {

inline constexpr std::size_t kContextThreadStack = 8u * 1024u * 1024u;
inline constexpr char kContextThreadName[] = "context-build";
inline constexpr char kContextFaultNotice[] =
    "the generated application context faulted while it was being created";

// Runs the road with the compiled page files. Never returns.
[[noreturn]] void run_window_road();

// The same with the context's build step given (test programs build theirs
// from other page files). `build_context` runs on the context thread.
[[noreturn]] void run_window_road(std::function<ApplicationContext()> build_context);

}  // namespace quibrel::window
