// The level engine's only ways out to its host: the fatal-message sink, the quit request, the
// sound hook and the immediate end of the process. The host fills the table (a host with a display
// installs zr_dsp_quit as the quit request); tests install hooks that record and throw instead of
// ending the process.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "foundation/zr_mem.h"
#include "foundation/zr_sink.h"
#include "level/level.h"
#include "platform/pl.h"

namespace {

void default_end_process(int code) {
    pl::exit_process(code);
}

// A host with a display installs the display's quit request. Without one there is no window whose
// close would end the program, so the request ends the process itself.
void default_request_quit() {
    level_end_process(0);
}

constexpr LEVEL_HOST_HOOKS k_default_hooks = {zr_dsp_error, default_request_quit, nullptr,
                                              default_end_process};

// What a load in progress holds; released before the process ends so that nothing stays half-built.
void (*g_abort_cleanup)() = nullptr;

constexpr int k_message_size = 504;

}  // namespace

LEVEL_HOST_HOOKS g_level_hooks = k_default_hooks;

void level_hooks_reset() {
    g_level_hooks = k_default_hooks;
}

void level_set_abort_cleanup(void (*cleanup)()) {
    g_abort_cleanup = cleanup;
}

void fatal_error(const char *format, ...) {
    char text[k_message_size];
    static constexpr char prefix[] = "Error: ";
    constexpr int prefix_len = sizeof(prefix) - 1;
    for (int i = 0; i < prefix_len; ++i) text[i] = prefix[i];
    va_list args;
    va_start(args, format);
    // Names from level files can be long: the text is cut at the end of the buffer.
    std::vsnprintf(text + prefix_len, sizeof(text) - prefix_len, format, args);
    va_end(args);
    if (g_level_hooks.show_message) g_level_hooks.show_message(text, nullptr, 0);
    request_quit();
}

void level_end_process(int code) {
    if (g_abort_cleanup) {
        void (*cleanup)() = g_abort_cleanup;
        g_abort_cleanup = nullptr;
        cleanup();
    }
    if (g_level_hooks.end_process) g_level_hooks.end_process(code);
    std::_Exit(code);
}

void *alloc_named(int size, const char *name) {
    void *p = zr_mem_malloc(size);
    if (!p) {
        fatal_error("Can't allocate more memory");
        return nullptr;
    }
    zr_mem_name(p, name);
    return p;
}

int free_checked(void *pointer) {
    if (!pointer) {
        fatal_error("Trying to free a NULL pointer");
        return 1;
    }
    return zr_mem_free(pointer);
}

void request_quit() {
    if (g_level_hooks.request_quit) g_level_hooks.request_quit();
}

void play_sound_hook(int effect) {
    if (g_level_hooks.play_sound) g_level_hooks.play_sound(effect);
}
