// OpenGL 1.1 on the main window and the display-settings change that goes with it: a context made
// current on a window, the entry points the engine's OpenGL renderer calls, and the change of the
// display's mode. Constants keep their published values under our names.
#pragma once

#include <cstdint>

#include "platform/pl.h"

namespace pl {

namespace gl {
constexpr std::uint32_t color_buffer_bit = 0x4000, depth_buffer_bit = 0x0100;
constexpr std::uint32_t polygon = 0x0009;
constexpr std::uint32_t texture_2d = 0x0DE1, blend = 0x0BE2, alpha_test = 0x0BC0;
constexpr std::uint32_t src_alpha = 0x0302, one_minus_src_alpha = 0x0303, greater = 0x0204;
constexpr std::uint32_t vendor = 0x1F00, renderer = 0x1F01, version = 0x1F02;
constexpr std::uint32_t rgb = 0x1907, rgba = 0x1908, unsigned_byte = 0x1401;
constexpr std::uint32_t pack_row_length = 0x0D02, pack_skip_rows = 0x0D03, pack_skip_pixels = 0x0D04,
                        pack_alignment = 0x0D05, unpack_alignment = 0x0CF5;
constexpr std::uint32_t texture_mag_filter = 0x2800, texture_min_filter = 0x2801, nearest = 0x2600;
constexpr std::uint32_t texture_wrap_s = 0x2802, texture_wrap_t = 0x2803, clamp = 0x2900;
}  // namespace gl

// Results of the display-settings change.
namespace disp_change {
constexpr std::int32_t successful = 0, restart = 1, failed = -1, badmode = -2, notupdated = -3, badflags = -4,
                       badparam = -5;
}
namespace cds {
constexpr std::uint32_t fullscreen = 0x4;
}
// Fields of DisplaySettings that a change asks for.
namespace dm {
constexpr std::uint32_t bitsperpel = 0x00040000, pelswidth = 0x00080000, pelsheight = 0x00100000;
}

struct DisplaySettings {
    std::uint32_t fields = 0;  // dm bits
    std::int32_t bits_per_pel = 0, pels_width = 0, pels_height = 0;
};

class GlService {
  public:
    virtual ~GlService() = default;
    // A compatibility-profile context made current on the window ("gl.context" fails it).
    virtual bool create_context(Wnd w) = 0;
    virtual void delete_context() = 0;
    // Settings number `index` of the display (0: the ones in force); false past the last.
    virtual bool enum_display_settings(int index, DisplaySettings *out) = 0;
    // Puts the display into the settings' mode: cds::fullscreen for fullscreen on the window, 0 for
    // window mode. A disp_change result.
    virtual std::int32_t change_display_settings(Wnd w, const DisplaySettings &settings,
                                                 std::uint32_t flags) = 0;

    virtual void bind_texture(std::uint32_t target, std::uint32_t texture) = 0;
    virtual void enable(std::uint32_t cap) = 0;
    virtual void disable(std::uint32_t cap) = 0;
    virtual void blend_func(std::uint32_t src, std::uint32_t dst) = 0;
    virtual void alpha_func(std::uint32_t func, float ref) = 0;
    virtual void color4f(float r, float g, float b, float a) = 0;
    virtual void begin(std::uint32_t mode) = 0;
    virtual void end() = 0;
    virtual void tex_coord2f(float s, float t) = 0;
    virtual void vertex3f(float x, float y, float z) = 0;
    virtual void clear_color(float r, float g, float b, float a) = 0;
    virtual void clear_depth(double depth) = 0;
    virtual void clear_index(float index) = 0;
    virtual void clear(std::uint32_t mask) = 0;
    virtual void viewport(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) = 0;
    virtual void finish() = 0;
    virtual const char *get_string(std::uint32_t name) = 0;  // null when unknown or without a context
    virtual void pixel_storei(std::uint32_t pname, std::int32_t param) = 0;
    virtual void read_pixels(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                             std::uint32_t format, std::uint32_t type, void *pixels) = 0;
    virtual void gen_textures(std::int32_t n, std::uint32_t *textures) = 0;
    virtual void delete_textures(std::int32_t n, const std::uint32_t *textures) = 0;
    virtual void tex_parameteri(std::uint32_t target, std::uint32_t pname, std::int32_t param) = 0;
    virtual void tex_image_2d(std::uint32_t target, std::int32_t level, std::int32_t internal_format,
                              std::int32_t w, std::int32_t h, std::int32_t border, std::uint32_t format,
                              std::uint32_t type, const void *pixels) = 0;
};

// The installed back end's OpenGL service.
GlService &opengl();
GlService *headless_gl_service();

}  // namespace pl
