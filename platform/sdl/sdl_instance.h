// The single-instance lock: one program of a window class per X display (a lock file in the runtime
// directory) and per run folder, where its settings file lives (an abstract socket name); the
// running program hears a second one ask it to come forward on a socket of each.
#pragma once

#include <string>

namespace pl {

class InstanceLock {
  public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;
    ~InstanceLock();

    // True when another program of this class runs on this display or in this folder (it has been
    // asked to come forward); otherwise this program takes both locks and starts listening for such
    // requests.
    bool other_instance_raise(const char *class_name);
    // True when a second program asked since the last call (one request is taken per call).
    bool raise_requested();
    // The class whose main window is raised; empty before the lock was taken.
    const std::string &class_name() const { return class_name_; }

  private:
    int lock_fd_ = -1;
    int listen_fds_[2] = {-1, -1};  // the display's and the folder's
    std::string class_name_;
};

// The X display a DISPLAY value names, spelled one way for one server: ":95", ":95.0", "unix:95",
// "localhost:95", "127.0.0.1:95" and this host's own name with ":95" are all ":95"; another host
// keeps its (lower-case) name. A value that names no display is kept as it is.
std::string instance_display(const char *display);

}  // namespace pl
