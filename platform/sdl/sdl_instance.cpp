// The single-instance lock and its socket.
#include "platform/sdl/sdl_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pl {

namespace {

std::string runtime_dir() {
    const char *d = std::getenv("XDG_RUNTIME_DIR");
    return d && *d ? d : "/tmp";
}

// One instance per user and X display, as one per desktop session: the name holds the user id and
// the display, so that programs on other displays (nested virtual displays in tests) never meet.
std::string instance_name(const char *class_name) {
    std::string name =
        std::string("zrvanto-") + (class_name ? class_name : "main") + "-" + std::to_string(::getuid());
    const char *display = std::getenv("DISPLAY");
    name += "-";
    for (const char *p = display ? display : ""; *p; ++p)
        name += (*p == '/' || *p == ':' || *p == '.') ? '_' : *p;
    return name;
}

sockaddr_un address(const std::string &name) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // Abstract name: nothing is left in the file system.
    std::snprintf(a.sun_path + 1, sizeof a.sun_path - 1, "%s", name.c_str());
    return a;
}

}  // namespace

InstanceLock::~InstanceLock() {
    if (listen_fd_ >= 0) ::close(listen_fd_);
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool InstanceLock::other_instance_raise(const char *class_name) {
    std::string name = instance_name(class_name);
    std::string lock = runtime_dir() + "/" + name + ".lock";
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;  // no lock to be had: run anyway
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        // Another instance holds the lock: ask it to come forward.
        int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s >= 0) {
            sockaddr_un a = address(name);
            if (::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) (void)!::write(s, "raise", 5);
            ::close(s);
        }
        return true;
    }
    lock_fd_ = fd;
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listen_fd_ >= 0) {
        sockaddr_un a = address(name);
        if (::bind(listen_fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(listen_fd_, 4) != 0) {
            ::close(listen_fd_);
            listen_fd_ = -1;
        }
    }
    class_name_ = class_name ? class_name : "";
    return false;
}

bool InstanceLock::raise_requested() {
    if (listen_fd_ < 0) return false;
    int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return false;
    ::close(c);
    return true;
}

}  // namespace pl
