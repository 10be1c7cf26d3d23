// The single-instance lock: a lock file per window class in the runtime directory, and an abstract
// socket on which the running program hears a second one ask it to come forward.
#pragma once

#include <string>

namespace pl {

class InstanceLock {
  public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;
    ~InstanceLock();

    // True when another program holds the lock for this class (it has been asked to come forward);
    // otherwise this program takes the lock and starts listening for such requests.
    bool other_instance_raise(const char *class_name);
    // True when a second program asked since the last call (one request is taken per call).
    bool raise_requested();
    // The class whose main window is raised; empty before the lock was taken.
    const std::string &class_name() const { return class_name_; }

  private:
    int lock_fd_ = -1, listen_fd_ = -1;
    std::string class_name_;
};

}  // namespace pl
