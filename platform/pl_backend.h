// The back-end tables. Each service is one abstract table; a back end fills one Backend with all
// of its implementations and installs it with one call at start: hl::install() for the headless
// back end (every service), pl::install_sdl() for the SDL one. Until a program installs one, the
// headless back end is in place.
//
// A service the installed back end lacks is a loud failure when it is first asked for: a message
// on standard error and the process ends (missing_service). There is no fallback to the headless
// service, so that a program cannot run on the virtual clock with an invisible window by accident.
//
// How a new service (input, audio, OpenGL) joins:
//  1. its table in a header of its own, platform/pl_<service>.h, with a forward declaration and
//     one member below (InputService *input = nullptr;);
//  2. its shorthand beside its table (InputService &input()), which asks backend() for the member
//     and calls missing_service("input") when it is empty;
//  3. the headless implementation (platform/headless/) filled into headless_backend(), so that
//     hl::install() keeps installing every service;
//  4. the SDL implementation (platform/sdl/) filled into the Backend of install_sdl() in
//     platform/sdl/sdl_system.cpp, so that the one call still installs everything. A back end
//     without the service leaves the member empty.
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
    // Both back ends open documents with the desktop's opener; the headless one records instead.
    virtual int shell_open(Wnd owner, const char *file);
    virtual int win_help(Wnd owner, const char *file, std::uint32_t command, std::uint32_t topic);
    // Fault injection: true when the named call ("crt.malloc", "file.open:data/texts.txt") is to fail
    // now. Only the headless back end ever answers true.
    virtual bool inject_fault(const char *call) = 0;
    // Ends the process after the stop hooks have run.
    [[noreturn]] virtual void exit(int code) = 0;
};

class WindowService;  // platform/pl_window.h
class VideoService;   // platform/pl_video.h
class TimerService;   // platform/pl_timer.h
class InputService;   // platform/pl_input.h
class AudioService;   // platform/pl_audio.h
class GlService;      // platform/pl_gl.h

// Members left empty are services the back end does not have (see missing_service).
struct Backend {
    SystemService *system = nullptr;
    WindowService *window = nullptr;
    VideoService *video = nullptr;
    TimerService *timer = nullptr;
    InputService *input = nullptr;
    AudioService *audio = nullptr;
    GlService *gl = nullptr;
};

// The headless back end, with every service; installed until another is.
Backend *headless_backend();

// Reports on standard error that the installed back end has no such service ("window") and ends
// the process with exit code 70.
[[noreturn]] void missing_service(const char *service);

// Shorthand for the services of the installed back end.
inline SystemService &sys() {
    SystemService *s = backend()->system;
    if (!s) missing_service("system");
    return *s;
}

// Forgets every registered stop hook (the headless reset uses it).
void clear_stop_hooks();
// Puts the classic generator back to its start state (seed 1).
void crt_reset_rand();

}  // namespace pl
