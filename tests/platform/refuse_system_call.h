#pragma once
// For tests of what the layer does when the kernel refuses a system call, as
// older kernels and sandboxes do.

#include <seccomp.h>

namespace quibrel::test {

// From now on the calling thread's calls of `system_call` (SCMP_SYS(name)),
// and those of every program it starts, fail with `error`. Gives whether the
// filter is in place.
inline bool refuse_system_call(int system_call, int error) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr) return false;
  const bool loaded = seccomp_rule_add(filter, SCMP_ACT_ERRNO(static_cast<unsigned>(error)), system_call, 0) == 0 &&
                      seccomp_load(filter) == 0;
  seccomp_release(filter);
  return loaded;
}

}  // namespace quibrel::test
