// Opening a document with the desktop's viewer, and the old help viewer, which has no counterpart
// here. The opener is started directly (no shell) with the file's absolute path, and children
// that ended are reaped on later calls without ever waiting.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pl.h"
#include "platform/pl_backend.h"

extern char **environ;

namespace pl {

namespace {

std::mutex g_openers_lock;
std::vector<pid_t> g_openers;  // started and not yet reaped

void reap_openers() {
    std::lock_guard<std::mutex> lock(g_openers_lock);
    std::erase_if(g_openers, [](pid_t pid) {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) != 0;
    });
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
    pid_t pid = 0;
    if (::posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) return shell::not_found;
    std::lock_guard<std::mutex> lock(g_openers_lock);
    g_openers.push_back(pid);
    return shell::started;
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
