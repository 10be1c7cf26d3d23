// The message sink: every box of the engine, with the display and input kept out of its way.
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/zr_mem.h"
#include "foundation/zr_sink.h"
#include "platform/pl.h"

ZR_SINK_HOOKS g_zr_sink_hooks = {};

namespace {

int g_depth = 0;  // boxes being shown; only the outermost one changes and restores state
char *g_buffer = nullptr;
std::size_t g_buffer_size = 0;

int hook(int (*fn)()) {
    return fn ? fn() : 0;
}

void append_log(const char *caption, const char *text) {
    std::FILE *log = pl::fopen("Warning.txt", "a+t");
    if (!log) return;
    // Text mode turns the line end into CR LF on disk.
    std::fprintf(log, "%s: %s\n", caption ? caption : "Error", text ? text : "");
    std::fflush(log);
    std::fclose(log);
}

}  // namespace

int zr_dsp_error(const char *text, const char *caption, unsigned flags) {
    const ZR_SINK_HOOKS h = g_zr_sink_hooks;
    const int log_only = hook(h.log_replaces_box);
    if (hook(h.debug_log) || log_only) append_log(caption, text);
    if (log_only) return 1;

    const bool outermost = g_depth == 0;
    bool left_fullscreen = false;
    bool made_inactive = false;
    if (outermost) {
        // Noted only when the toggle really left fullscreen, so that the way back is right.
        if (hook(h.is_fullscreen) && h.toggle_fullscreen) left_fullscreen = h.toggle_fullscreen() == 1;
        if (hook(h.is_active) && h.set_active) {
            h.set_active(0);
            made_inactive = true;
        }
        if (h.input_activate) h.input_activate(0);
    }
    ++g_depth;
    pl::Wnd owner{h.owner ? h.owner() : 0u};
    int result = pl::message_box(owner, text ? text : "", caption, flags | ZR_MB_SYSTEMMODAL);
    --g_depth;
    if (outermost) {
        // Hooks may have been registered or cleared while the box was up; use the current ones.
        const ZR_SINK_HOOKS now = g_zr_sink_hooks;
        if (now.input_activate) now.input_activate(1);
        if (made_inactive && now.set_active) now.set_active(1);
        if (left_fullscreen && now.toggle_fullscreen) now.toggle_fullscreen();
    }
    return result;
}

int zr_dsp_error_at(const char *file, long line, const char *text, const char *caption, unsigned flags) {
    static const char kFormat[] = "File %s, line %ld\n%s";
    if (!g_zr_mem_list) return zr_dsp_error(text, caption, flags);
    if (!file) file = "";
    if (!text) text = "";
    std::size_t need = std::strlen(file) + std::strlen(text) + std::strlen(kFormat) + 12;
    if (need > g_buffer_size) {
        std::size_t grown = need > 256 ? need : 256;
        void *p = zr_mem_realloc(g_buffer, grown);
        if (!p) return zr_dsp_error(text, caption, flags);
        g_buffer = static_cast<char *>(p);
        g_buffer_size = grown;
    }
    std::snprintf(g_buffer, g_buffer_size, kFormat, file, line, text);
    return zr_dsp_error(g_buffer, caption, flags);
}

void zr_dsp_error_release() {
    if (g_buffer) zr_mem_free(g_buffer);
    g_buffer = nullptr;
    g_buffer_size = 0;
}

int zr_dsp_error_depth() {
    return g_depth;
}
