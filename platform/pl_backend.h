// The back-end tables. Each service is one abstract table; a back end fills one Backend with its
// implementations and installs it once at start. A new service is a new header
// (platform/pl_<service>.h) with its table, its sdl and headless implementations, and one member
// here; a back end that leaves a member empty gets the headless service for it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pl.h"

namespace pl {

struct MemBytes {
    std::uint64_t total_phys, avail_phys;  // unclamped; the core clamps for callers
};

class SystemService {
  public:
    virtual ~SystemService() = default;
    virtual int message_box(Wnd owner, const char *text, const char *caption, std::uint32_t style) = 0;
    virtual void debug_output(const char *text) = 0;
    virtual std::uint32_t tick_count() = 0;
    virtual void sleep_ms(std::uint32_t ms) = 0;
    virtual MemBytes memory_status() = 0;
    virtual std::string current_directory();      // the process's working folder, for both back ends
    virtual bool dx_probe(const char *step) = 0;  // step is one of the known names
    virtual bool heap_ok() = 0;
    virtual void set_priority(Priority p) = 0;
    // Fault injection: true when the named call ("crt.malloc", "file.open:data/texts.txt") is to fail
    // now. Only the headless back end ever answers true.
    virtual bool inject_fault(const char *call) = 0;
    // Ends the process after the stop hooks have run.
    [[noreturn]] virtual void exit(int code) = 0;
};

class WindowService;  // platform/pl_window.h
class VideoService;   // platform/pl_video.h
class TimerService;   // platform/pl_timer.h
class GlService;      // platform/pl_gl.h

// Members left empty get the headless services.
struct Backend {
    SystemService *system = nullptr;
    WindowService *window = nullptr;
    VideoService *video = nullptr;
    TimerService *timer = nullptr;
    GlService *gl = nullptr;
    // later: InputService *input; AudioService *audio;
};

// The headless back end, installed until another is.
Backend *headless_backend();

// Shorthand for the services of the installed back end.
inline SystemService &sys() {
    SystemService *s = backend()->system;
    return s ? *s : *headless_backend()->system;
}

// Forgets every registered stop hook (the headless reset uses it).
void clear_stop_hooks();
// Puts the classic generator back to its start state (seed 1).
void crt_reset_rand();

}  // namespace pl
