// Process exit: the stop hooks (timer thread, audio) run once, then the back end ends the process.
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/pl.h"
#include "platform/pl_backend.h"

namespace pl {

namespace {
std::mutex g_hooks_lock;
std::vector<StopHook> &hooks() {
    static std::vector<StopHook> list;
    return list;
}
}  // namespace

void add_stop_hook(StopHook hook) {
    if (!hook) return;
    std::lock_guard<std::mutex> lock(g_hooks_lock);
    // A service that starts again registers again: its hook stays in the list once.
    for (StopHook h : hooks())
        if (h == hook) return;
    hooks().push_back(hook);
}

void clear_stop_hooks() {
    std::lock_guard<std::mutex> lock(g_hooks_lock);
    hooks().clear();
}

void exit_process(int code) {
    // Taken out of the list before running, so that a hook that exits again does not loop, and
    // run last registered first: what started last stops first.
    std::vector<StopHook> run;
    {
        std::lock_guard<std::mutex> lock(g_hooks_lock);
        run.swap(hooks());
    }
    for (auto it = run.rbegin(); it != run.rend(); ++it) (*it)();
    sys().exit(code);
    std::abort();  // a back end's exit never returns
}

}  // namespace pl
