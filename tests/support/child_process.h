// Running part of a test in a child process, to see what the files look like when the process dies
// at some point (hl::die_at) instead of finishing.
#pragma once

#include <functional>

namespace zt {
// Runs body in a forked copy of the test process, which then ends with status 0; returns the
// child's exit status, or -1 when it ended by a signal.
int run_in_child(const std::function<void()> &body);
}  // namespace zt
