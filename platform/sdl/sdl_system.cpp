// The SDL back end's system service.
#include <SDL.h>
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

SDL_MessageBoxFlags box_kind(std::uint32_t style) {
    switch (style & mb::icon_mask) {
        case mb::icon_hand:
            return SDL_MESSAGEBOX_ERROR;
        case mb::icon_exclamation:
            return SDL_MESSAGEBOX_WARNING;
        default:
            return SDL_MESSAGEBOX_INFORMATION;
    }
}

class SdlSystem final : public SystemService {
  public:
    SdlSystem() : start_(std::chrono::steady_clock::now()) {}

    int message_box(Wnd owner, const char *text, const char *caption, std::uint32_t style) override {
        BoxLayout layout = box_layout(style);
        std::string utext = cp1252_to_utf8(text), ucaption = cp1252_to_utf8(caption);
        SDL_MessageBoxButtonData buttons[3];
        for (int i = 0; i < layout.count; ++i) {
            Uint32 flags = 0;
            if (i == layout.default_index) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            if (i == layout.escape_index) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            buttons[i] = SDL_MessageBoxButtonData{flags, layout.buttons[i].id, layout.buttons[i].label};
        }
        SDL_MessageBoxData data{};
        data.flags = static_cast<Uint32>(box_kind(style)) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
        data.window = sdl_window_for(owner);  // null for no window
        data.title = ucaption.c_str();
        data.message = utext.c_str();
        data.numbuttons = layout.count;
        data.buttons = buttons;
        int pressed = -1;
        if (SDL_ShowMessageBox(&data, &pressed) != 0) {
            // No display: the message goes to standard error and the default button answers.
            std::fprintf(stderr, "%s: %s\n", ucaption.c_str(), utext.c_str());
            std::fflush(stderr);
            return layout.buttons[layout.default_index].id;
        }
        if (pressed < 0) return layout.buttons[layout.escape_index].id;  // closed without a button
        return pressed;
    }
    void debug_output(const char *text) override {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
    std::uint32_t tick_count() override {
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
        return static_cast<std::uint32_t>(ms.count());
    }
    void sleep_ms(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    MemBytes memory_status() override {
        struct sysinfo si;
        if (::sysinfo(&si) != 0) return MemBytes{0, 0};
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
        std::fflush(nullptr);
        sdl_quit();
        ::_exit(code);
    }

  private:
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

void install_sdl() {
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
