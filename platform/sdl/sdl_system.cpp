// The SDL back end's system service.
#include <sys/sysinfo.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/pl.h"
#include "platform/pl_backend.h"
#include "platform/pl_sdl.h"
#include "platform/pl_timer.h"
#include "platform/sdl/sdl_box.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_init.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_wait.h"

namespace pl {

namespace {

// Answers the program's system calls from the C++ library, Linux's sysinfo and SDL, and joins that
// object with the SDL window, video, timer, input, audio and OpenGL services into one backend. The
// clock starts when install_sdl first runs and builds the object, so tick counts are measured from
// there, not from the machine's start. Leaving through exit shuts SDL down by hand, since the
// process then ends without running destructors.
class SdlSystem final : public SystemService {
  public:
    SdlSystem() : start_(std::chrono::steady_clock::now()) {}

    int message_box(Wnd owner, const char *text, const char *caption, std::uint32_t style) override {
        return sdl_message_box(owner, text, caption, style);
    }
    void debug_output(const char *text) override {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
    std::uint32_t tick_count() override {
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
        // Keeps the low 32 bits: the count wraps to 0 after 4294967296 ms, about 49.7 days.
        return static_cast<std::uint32_t>(ms.count());
    }
    void sleep_ms(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    MemBytes memory_status() override {
        struct sysinfo si;
        if (::sysinfo(&si) != 0) return MemBytes{0, 0};
        // sysinfo counts in blocks of mem_unit bytes, with 0 taken as 1: totalram 2000000 at unit
        // 4096 is 8192000000 bytes, hence the 64-bit product.
        std::uint64_t unit = si.mem_unit ? si.mem_unit : 1;
        return MemBytes{static_cast<std::uint64_t>(si.totalram) * unit,
                        (static_cast<std::uint64_t>(si.freeram) + si.bufferram) * unit};
    }
    bool dx_probe(const char *step) override {
        // The display steps need a display that SDL can open (without one the program ends here
        // with the reason); the input steps its joystick input.
        sdl_require_display();
        if (std::strncmp(step, "dinput.", 7) == 0) return sdl_ensure_input();
        return true;
    }
    bool heap_ok() override { return true; }
    void set_priority(Priority) override {}
    bool inject_fault(const char *) override { return false; }
    [[noreturn]] void exit(int code) override {
        // _exit does not flush stdio, so buffered output would be lost without this.
        std::fflush(nullptr);
        sdl_quit();
        ::_exit(code);
    }

  private:
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

void install_sdl() {
    // Static, so the addresses handed to install stay valid after this function returns.
    static SdlSystem system;
    static Backend backend{.system = &system,
                           .window = sdl_window_service(),
                           .video = sdl_video_service(),
                           .timer = thread_timer_service(),
                           .input = sdl_input_service(),
                           .audio = sdl_audio_service(),
                           .gl = sdl_gl_service()};
    install(&backend);
    set_thread_timer_wake(sdl_timer_called);  // a tick ends the window thread's wait
}

}  // namespace pl
