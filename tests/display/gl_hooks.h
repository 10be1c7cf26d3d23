// The OpenGL hooks of the engine's tests and benchmarks (this program's own are empty): one GL
// texture per bitmap, uploaded once as red, green, blue, alpha bytes with nearest texels, and
// released with the bitmap.
#pragma once

#include <cstdint>

#include "display/picture/zr_gl.h"
#include "platform/pl_gl.h"

namespace gl_hooks {

inline uint32_t alloc_texture() {
    uint32_t name = 0;
    pl::opengl().gen_textures(1, &name);
    return name;
}

inline void upload_texture(uint32_t name, const ZR_GL_TEXTURE *t) {
    pl::GlService &gl = pl::opengl();
    gl.bind_texture(pl::gl::texture_2d, name);
    gl.tex_parameteri(pl::gl::texture_2d, pl::gl::texture_min_filter, pl::gl::nearest);
    gl.tex_parameteri(pl::gl::texture_2d, pl::gl::texture_mag_filter, pl::gl::nearest);
    gl.pixel_storei(pl::gl::unpack_alignment, 1);
    gl.tex_image_2d(pl::gl::texture_2d, 0, pl::gl::rgba, t->width, t->height, 0, pl::gl::rgba,
                    pl::gl::unsigned_byte, t->pixels);
}

inline void release_texture(uint32_t name) {
    pl::opengl().delete_textures(1, &name);
}

}  // namespace gl_hooks
