// The single-instance lock and its sockets.
#include "platform/sdl/sdl_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pl {

namespace {

std::string runtime_dir() {
    const char *d = std::getenv("XDG_RUNTIME_DIR");
    return d && *d ? d : "/tmp";
}

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool is_this_host(const std::string &host) {
    if (host.empty() || host == "unix" || host == "localhost" || host == "127.0.0.1" || host == "::1" ||
        host == "[::1]")
        return true;
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 && host == lower(name);
}

// One instance per user and X display, as one per desktop session: the name holds the user id and
// the display, so that programs on other displays (nested virtual displays in tests) never meet.
std::string display_name(const char *class_name) {
    std::string name =
        std::string("zrvanto-") + (class_name ? class_name : "main") + "-" + std::to_string(::getuid());
    name += "-";
    for (char c : instance_display(std::getenv("DISPLAY")))
        name += (c == '/' || c == ':' || c == '.') ? '_' : c;
    return name;
}

// One instance per run folder, whoever runs it and on whatever display: the folder is named by its
// device and inode, so that every path to it is the same folder. Empty when it cannot be looked at.
std::string folder_name(const char *class_name) {
    struct stat st;
    if (::stat(".", &st) != 0) return std::string();
    return std::string("zrvanto-") + (class_name ? class_name : "main") + "-folder-" +
           std::to_string(static_cast<unsigned long long>(st.st_dev)) + "-" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

sockaddr_un address(const std::string &name) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // Abstract name: nothing is left in the file system, and it is gone with its program.
    std::snprintf(a.sun_path + 1, sizeof a.sun_path - 1, "%s", name.c_str());
    return a;
}

// Asks the program listening under that name to come forward.
void ask_to_raise(const std::string &name) {
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return;
    sockaddr_un a = address(name);
    if (::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) (void)!::write(s, "raise", 5);
    ::close(s);
}

// A socket listening under that name, or -1; *in_use tells whether another program holds the name.
int listen_on(const std::string &name, bool *in_use) {
    *in_use = false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un a = address(name);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        *in_use = errno == EADDRINUSE;
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string instance_display(const char *display) {
    const std::string d = display ? display : "";
    // [protocol/][host]:number[.screen]
    const std::size_t colon = d.rfind(':');
    if (colon == std::string::npos) return d;
    std::string host = d.substr(0, colon);
    const std::size_t slash = host.find('/');
    if (slash != std::string::npos) host.erase(0, slash + 1);
    const std::string rest = d.substr(colon + 1);
    std::size_t digits = 0;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
    if (digits == 0 || (digits < rest.size() && rest[digits] != '.')) return d;
    std::string number = rest.substr(0, digits);
    const std::size_t nonzero = number.find_first_not_of('0');
    number = nonzero == std::string::npos ? "0" : number.substr(nonzero);
    host = lower(host);
    return (is_this_host(host) ? std::string() : host) + ":" + number;
}

InstanceLock::~InstanceLock() {
    for (int fd : listen_fds_)
        if (fd >= 0) ::close(fd);
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool InstanceLock::other_instance_raise(const char *class_name) {
    const std::string display = display_name(class_name);
    const std::string lock = runtime_dir() + "/" + display + ".lock";
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        // Another instance holds this display: ask it to come forward.
        ask_to_raise(display);
        return true;
    }
    // The display is this copy's (or its lock file cannot be had, and it goes unchecked); the
    // folder is checked next.
    const std::string folder = folder_name(class_name);
    bool in_use = false;
    int folder_fd = folder.empty() ? -1 : listen_on(folder, &in_use);
    if (in_use) {
        // Another instance runs in this folder, on another display: the settings file is its own.
        if (fd >= 0) ::close(fd);
        ask_to_raise(folder);
        return true;
    }
    lock_fd_ = fd;
    listen_fds_[1] = folder_fd;
    listen_fds_[0] = listen_on(display, &in_use);
    class_name_ = class_name ? class_name : "";
    return false;
}

bool InstanceLock::raise_requested() {
    // Asked on every pass of the event pump, hundreds of times a second: an accept with nothing
    // waiting makes and drops a socket in the kernel each time, a poll only looks.
    pollfd p[2];
    int n = 0;
    for (int fd : listen_fds_)
        if (fd >= 0) p[n++] = pollfd{fd, POLLIN, 0};
    if (n == 0 || ::poll(p, static_cast<nfds_t>(n), 0) <= 0) return false;
    for (int i = 0; i < n; i++) {
        if (!(p[i].revents & POLLIN)) continue;
        int c = ::accept4(p[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        ::close(c);
        return true;
    }
    return false;
}

}  // namespace pl
