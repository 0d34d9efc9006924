#pragma once
// The setup window's application: the shell is prepared with the setup hook
// and the command dispatcher, the context is built on a thread of its own, and
// the shell's main loop takes over the main thread for good.

#include <cstddef>
#include <functional>

#include "context/application_context.h"

namespace quibrel::window {

inline constexpr std::size_t kContextThreadStack = 8u * 1024u * 1024u;
inline constexpr char kContextThreadName[] = "context-build";
inline constexpr char kContextFaultNotice[] =
    "the generated application context faulted while it was being created";

// Runs the application with the context that `build_context` makes on the
// context thread (the program's road gives the compiled page files; test
// programs give others). Never returns.
[[noreturn]] void run_application(std::function<ApplicationContext()> build_context);

}  // namespace quibrel::window
