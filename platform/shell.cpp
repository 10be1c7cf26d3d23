// Opening a document with the desktop's viewer, and the old help viewer, which has no counterpart
// here. The opener is started directly (no shell) with the file's absolute path and its output
// out of the terminal. It gives its verdict by ending: one that fails within a short while found
// no viewer; one that succeeds, or is still running then, has started one. Children that ended
// later are reaped on later calls without ever waiting.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/pl.h"
#include "platform/pl_backend.h"

extern char **environ;

namespace pl {

namespace {

// How long the opener is given to say that it found no viewer. A viewer it runs itself keeps it
// running longer; the usual failure takes a tenth of a second.
constexpr auto kVerdictTime = std::chrono::seconds(2);
constexpr auto kVerdictPoll = std::chrono::milliseconds(5);

std::mutex g_openers_lock;
std::vector<pid_t> g_openers;  // started and not yet reaped

void reap_openers() {
    std::lock_guard<std::mutex> lock(g_openers_lock);
    std::erase_if(g_openers, [](pid_t pid) {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) != 0;
    });
}

// Waits for the opener's verdict: true once it ended with success or is still running when the
// time is up (it is then reaped later), false when it failed.
bool opener_started(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + kVerdictTime;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0) return true;  // not ours to wait for (children ignored): nothing says it failed
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(kVerdictPoll);
    }
    std::lock_guard<std::mutex> lock(g_openers_lock);
    g_openers.push_back(pid);
    return true;
}

}  // namespace

int open_with_desktop(const char *file) {
    reap_openers();
    if (!file || !*file) return shell::not_found;
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(file, ec);
    if (ec || !std::filesystem::is_regular_file(path, ec)) return shell::not_found;
    const std::string arg = path.string();
    char opener[] = "xdg-open";
    char *argv[] = {opener, const_cast<char *>(arg.c_str()), nullptr};
    // The opener's complaints and the viewer's chatter are not the program's: they go nowhere.
    posix_spawn_file_actions_t io;
    if (::posix_spawn_file_actions_init(&io) != 0) return shell::no_association;
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        ::posix_spawn_file_actions_addopen(&io, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Nor do they keep any of the program's files open.
    ::posix_spawn_file_actions_addclosefrom_np(&io, STDERR_FILENO + 1);
#endif
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, opener, &io, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&io);
    if (spawned != 0) return shell::no_association;  // no opener at all
    return opener_started(pid) ? shell::started : shell::no_association;
}

int SystemService::shell_open(Wnd, const char *file) {
    return open_with_desktop(file);
}

int SystemService::win_help(Wnd, const char *, std::uint32_t, std::uint32_t) {
    return 0;
}

int shell_open(Wnd owner, const char *file) {
    return sys().shell_open(owner, file);
}

int win_help(Wnd owner, const char *file, std::uint32_t command, std::uint32_t topic) {
    return sys().win_help(owner, file, command, topic);
}

}  // namespace pl
