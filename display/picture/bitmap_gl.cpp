// Bitmaps drawn into the OpenGL frame: the source, converted to 32 bits once, becomes one textured
// quad in the frame's normalised coordinates, optionally blended by the translucency level or at
// half strength, and the transparent copy leaves out texels of alpha 0.
#include "display/picture/bitmap_clip.h"
#include "display/picture/zr_dsp_state.h"
#include "display/picture/zr_gl.h"
#include "platform/pl_gl.h"

namespace {

using Work = ZR_BIT_WORK;

// The descriptor handed to the texture upload, refilled on each draw.
ZR_GL_TEXTURE g_descriptor;

void copy_gl(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect, const ZR_BIT_RECT *src_rect,
             uint8_t flags, bool transparent) {
    if (!dst || !src) return;
    if (zr_bit_rejected(dst, dst_rect)) return;
    Work S = zr_bit_working(src_rect, src);
    Work D = zr_bit_working(dst_rect, dst);
    // A frame of width or height 1 has no half to map by, and a source without pixels no texture
    // coordinates: nothing is drawn (and nothing converted).
    const int hw = dst->width / 2, hh = dst->height / 2;
    if (hw <= 0 || hh <= 0 || src->width <= 0 || src->height <= 0 || !src->pixels) return;
    ZR_DSP_STATE &st = g_zr_dsp_state;
    if ((flags & ZR_BIT_TRANSLUCENT) && st.translucency >= 100) return;
    // Transparent pixels carry alpha 0 at 32 bits; a conversion that fails leaves the source as it
    // was and draws nothing.
    if (src->bpp != 32 && (!zr_bit_convert(src, ZR_BIT_TO_32) || src->bpp != 32)) return;

    g_descriptor = ZR_GL_TEXTURE{src->width, src->height, src->pixels, src->bpp, src->has_transparency};
    if (!src->texture && st.texture_upload) {
        const ZR_GL_HOOKS &h = st.gl_hooks;
        src->texture = h.texture_alloc ? h.texture_alloc() : zr_gl_texture_alloc();
        if (h.texture_upload)
            h.texture_upload(src->texture, &g_descriptor);
        else
            zr_gl_texture_hook(src->texture, &g_descriptor);
    }
    pl::GlService &gl = pl::opengl();
    gl.bind_texture(pl::gl::texture_2d, src->texture);
    gl.enable(pl::gl::texture_2d);

    double sw_extent = -1;
    if (flags & ZR_BIT_STRETCH) {
        int cut = zr_bit_clip_scaled(dst, D, S);
        if (flags & ZR_BIT_KEEP_ASPECT)
            sw_extent = static_cast<double>(S.h) / src->height - static_cast<double>(cut) / src->width;
    } else if (flags & ZR_BIT_DOUBLE) {
        // Each source pixel covers 2 x 2 frame pixels: the quad is twice the part of the source shown.
        zr_bit_clip_doubled(dst, D, S, flags);
        if (S.w > (D.w >> 1)) S.w = D.w >> 1;
        if (S.h > (D.h >> 1)) S.h = D.h >> 1;
        D.w = 2 * S.w;
        D.h = 2 * S.h;
    } else {
        // One source pixel to one frame pixel: the quad and the texture take the smaller of the two.
        zr_bit_clip_straight(dst, D, S, flags);
        S.w = D.w = S.w < D.w ? S.w : D.w;
        S.h = D.h = S.h < D.h ? S.h : D.h;
    }

    if (D.w <= 0 || D.h <= 0 || S.w <= 0 || S.h <= 0) return;
    const double x0 = static_cast<double>(D.x) / hw - 1, y0 = 1 - static_cast<double>(D.y) / hh;
    const double W = static_cast<double>(D.w) / hw, H = static_cast<double>(D.h) / hh;
    const double s0 = static_cast<double>(S.x) / src->width, t0 = static_cast<double>(S.y) / src->height;
    const double sw = sw_extent >= 0 ? sw_extent : static_cast<double>(S.w) / src->width;
    const double th = static_cast<double>(S.h) / src->height;

    bool blend = false;
    if (!transparent) gl.disable(pl::gl::alpha_test);
    if (flags & ZR_BIT_SCANLINES) {
        blend = true;
        gl.blend_func(pl::gl::src_alpha, pl::gl::one_minus_src_alpha);
        gl.enable(pl::gl::blend);
        gl.color4f(1, 1, 1, 0.5f);
    } else if ((flags & ZR_BIT_TRANSLUCENT) && st.translucency > 0) {
        blend = true;
        gl.blend_func(pl::gl::src_alpha, pl::gl::one_minus_src_alpha);
        gl.enable(pl::gl::blend);
        gl.color4f(1, 1, 1, static_cast<float>((100 - st.translucency) * 0.01));
    } else {
        gl.color4f(1, 1, 1, 1);
    }
    if (transparent) {
        gl.alpha_func(pl::gl::greater, 0);
        gl.enable(pl::gl::alpha_test);
    }
    auto f = [](double v) { return static_cast<float>(v); };
    gl.begin(pl::gl::polygon);
    gl.tex_coord2f(f(s0), f(t0 + th));
    gl.vertex3f(f(x0), f(y0 - H), -1);
    gl.tex_coord2f(f(s0 + sw), f(t0 + th));
    gl.vertex3f(f(x0 + W), f(y0 - H), -1);
    gl.tex_coord2f(f(s0 + sw), f(t0));
    gl.vertex3f(f(x0 + W), f(y0), -1);
    gl.tex_coord2f(f(s0), f(t0));
    gl.vertex3f(f(x0), f(y0), -1);
    gl.end();
    if (blend) gl.disable(pl::gl::blend);
    if (transparent) gl.disable(pl::gl::alpha_test);
}

}  // namespace

void zr_gl_context_hook(pl::Wnd, int) {}

uint32_t zr_gl_texture_alloc() {
    return 0;
}

void zr_gl_texture_hook(uint32_t, const ZR_GL_TEXTURE *) {}

void zr_bit_copy_gl(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect, const ZR_BIT_RECT *src_rect,
                    uint8_t flags) {
    copy_gl(dst, src, dst_rect, src_rect, flags, false);
}

void zr_bit_copy_transp_gl(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                           const ZR_BIT_RECT *src_rect, uint8_t flags) {
    copy_gl(dst, src, dst_rect, src_rect, flags, true);
}

void zr_dsp_set_translucency(int level) {
    g_zr_dsp_state.translucency = level <= 0 ? 0 : level >= 100 ? 100 : level;
}

int zr_dsp_get_translucency() {
    return g_zr_dsp_state.translucency;
}
