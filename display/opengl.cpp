// The OpenGL renderer of the display: the mode apply's display-settings change and empty slots,
// the renderer's start on the main window (context, hardware or software implementation, the
// frame's clear and viewport, the OpenGL copies as draw slots) and the identification of the 3-D
// card from the renderer string.
#include <cstring>

#include "display/dsp_core.h"
#include "display/picture/zr_gl.h"
#include "foundation/zr_mem.h"
#include "foundation/zr_sink.h"
#include "platform/pl_gl.h"

namespace {

const char kChangeFailed[] = "ChangeDisplaySettings Failed";

// Gives the text that dsp_gl_apply_mode reports when the display refuses a mode. badmode and
// badparam share one text, and a code without a case of its own gets the default, so the result is
// never null.
const char *change_message(int32_t result) {
    switch (result) {
        case pl::disp_change::restart:
            return "The computer must be restarted in order for the graphics mode to work.";
        case pl::disp_change::badflags:
            return "An invalid set of flags was passed in.";
        case pl::disp_change::failed:
            return "The display driver failed the specified graphics mode.";
        case pl::disp_change::badmode:
        case pl::disp_change::badparam:
            return "The graphics mode is not supported.";
        case pl::disp_change::notupdated:
            return "Unable to write settings to the registry.";
        default:
            return "Unknown error:";
    }
}

struct Card {
    const char *name;
    int32_t card, value1, value2;
};
// The search in zr_dsp_identify_3d_card stops at the first row found in the renderer string, so
// order matters: a specific name must stand before a general one. "NVIDIA GEFORCE 256" contains
// both "GEFORCE 256" and "NVIDIA" and gets 0x21 only because that row comes first. Names must be
// in capitals, since the string is upper-cased before the search.
const Card kCards[] = {
    {"VOODOO2", 3, 4, 16},         {"VOODOO3", 4, 8, 16},    {"VOODOO4", 5, 16, 16},
    {"VOODOO5", 6, 16, 32},        {"BANSHEE", 1, 8, 16},    {"TNT", 0x20, 16, 32},
    {"GEFORCE 256", 0x21, 16, 32}, {"NVIDIA", 0x20, 16, 32}, {"RAGE 128", 0x3D, 16, 32},
};

void nop_put_pixel(const pl::Locked *, int, int, uint8_t) {}

ZR_VIDEO_MODE *published() {
    return g_dsp.params ? g_dsp.params->mode_info : nullptr;
}

// What the identification found, stamped again on the published mode after every apply (each
// apply publishes a fresh copy of the mode).
void publish_card() {
    ZR_VIDEO_MODE *info = published();
    // A software renderer leaves the published mode untouched, as does a display that has no mode
    // published yet.
    if (!info || !g_zr_dsp_state.opengl_hardware) return;
    info->flags |= ZR_MODE_3D;
    info->card = g_dsp.card;
    info->card_value1 = g_dsp.card_value1;
    info->card_value2 = g_dsp.card_value2;
}

}  // namespace

bool dsp_gl() {
    // True as soon as the parameters ask for the 3-D renderer, even before zr_dsp_gl_begin has set
    // the opengl flag. Code that needs a live context has to test the flag itself, as
    // dsp_gl_finish does.
    return g_zr_dsp_state.opengl || (g_dsp.params && g_dsp.params->renderer_3d);
}

bool dsp_gl_hardware() {
    return g_zr_dsp_state.opengl_hardware != 0;
}

int16_t dsp_colors_depth() {
    // Under OpenGL the answer is 16 whatever the virtual depth is.
    return dsp_gl() ? 16 : static_cast<int16_t>(g_zr_dsp_state.virtual_depth);
}

void dsp_gl_finish() {
    if (g_zr_dsp_state.opengl) pl::opengl().finish();
}

int dsp_gl_apply_mode(const ZR_VIDEO_MODE &mode) {
    pl::GlService &gl = pl::opengl();
    pl::DisplaySettings s;
    // The current settings are read first, so that the members not overwritten below keep valid
    // values.
    gl.enum_display_settings(0, &s);
    s.bits_per_pel = mode.bpp;
    s.pels_width = mode.width;
    s.pels_height = mode.height;
    s.fields = pl::dm::pelswidth | pl::dm::pelsheight;
    int32_t r = gl.change_display_settings(g_zr_dsp_window, s, g_dsp.fullscreen ? pl::cds::fullscreen : 0);
    // A refused mode returns before any slot is changed, so the earlier drawing functions stay
    // installed.
    if (r != pl::disp_change::successful) {
        zr_dsp_error(change_message(r), kChangeFailed, 0);
        return 0;
    }
    // OpenGL draws through its own copies, so the slots that would write pixels or palette entries
    // directly become empty functions. The draw slot is not set here; zr_dsp_gl_begin fills it.
    g_zr_dsp_slots.put_pixel = nop_put_pixel;
    g_zr_dsp_slots.present = zr_dsp_nop_present;
    g_zr_dsp_slots.set_palette = zr_dsp_nop_set_palette;
    g_zr_dsp_slots.set_entry = zr_dsp_nop_set_entry;
    g_zr_dsp_slots.clear = zr_dsp_nop_clear;
    g_zr_dsp_slots.show = zr_dsp_true;
    g_zr_dsp_state.set_palette = zr_dsp_nop_set_palette;
    g_zr_dsp_state.set_entry = zr_dsp_nop_set_entry;
    return 1;
}

void zr_dsp_gl_begin() {
    ZR_DSP_STATE &st = g_zr_dsp_state;
    pl::GlService &gl = pl::opengl();
    // The context is made and the card identified only on the first start. Later calls skip this
    // block and just renew the card data, the clear, the viewport and the draw functions.
    if (!st.opengl) {
        if (st.gl_hooks.context)
            st.gl_hooks.context(g_zr_dsp_window, 1);
        else
            zr_gl_context_hook(g_zr_dsp_window, 1);
        // The context hook must have run by now: glGetString answers only with a current context.
        st.opengl = 1;
        // "Generic" names the software implementation; anything else counts as hardware.
        const char *renderer = gl.get_string(pl::gl::renderer);
        // A missing renderer string also counts as hardware; the identification then leaves the
        // card at 0.
        if (!renderer || !std::strstr(renderer, "Generic")) {
            st.opengl_hardware = 1;
            zr_dsp_identify_3d_card();
        }
    }
    publish_card();
    gl.clear_color(0, 0, 0, 0);
    // OpenGL clamps the clear depth to the range 0 to 1, so 500.0 acts as 1.0, the far end.
    gl.clear_depth(500.0);
    gl.clear_index(0);
    gl.clear(pl::gl::color_buffer_bit | pl::gl::depth_buffer_bit);
    const ZR_BITMAP &vs = g_dsp.screen;
    gl.viewport(vs.x, vs.y, vs.width, vs.height);
    // zr_bit_draw and zr_bit_draw_transp pick these two up from the state once the display is
    // ready.
    st.draw = zr_bit_copy_gl;
    st.draw_transparent = zr_bit_copy_transp_gl;
    g_zr_dsp_slots.draw = st.draw;
}

void zr_dsp_identify_3d_card() {
    g_dsp.card = g_dsp.card_value1 = 0;
    if (ZR_VIDEO_MODE *info = published()) info->card = info->card_value1 = 0;
    const char *renderer = pl::opengl().get_string(pl::gl::renderer);
    if (!renderer || !*renderer) return;  // no string names no card
    // One more than the length, so that the copy takes the terminating zero along.
    const std::size_t n = std::strlen(renderer) + 1;
    char *copy = static_cast<char *>(zr_mem_malloc(n));
    if (!copy) return;
    if (g_zr_dsp_state.tagging) zr_mem_name(copy, "ZR_DSP 3D card identification");
    std::memcpy(copy, renderer, n);
    // Upper-casing works in place and the string belongs to OpenGL, hence the private copy. It
    // makes the search independent of case: "Voodoo2" matches "VOODOO2".
    pl::crt_strupr(copy);
    for (const Card &c : kCards) {
        if (std::strstr(copy, c.name)) {
            g_dsp.card = c.card;
            g_dsp.card_value1 = c.value1;
            g_dsp.card_value2 = c.value2;
            break;
        }
    }
    zr_mem_free(copy);
    if (ZR_VIDEO_MODE *info = published()) {
        info->card = g_dsp.card;
        info->card_value1 = g_dsp.card_value1;
        if (g_dsp.card) info->card_value2 = g_dsp.card_value2;
    }
}
