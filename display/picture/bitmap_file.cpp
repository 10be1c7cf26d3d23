// The picture loader that picks a reader by the file name, and the writer that stores a bitmap
// as a PCX (8 and 4-bit) or TGA (16, 24 and 32-bit) file, or under the OpenGL renderer the frame it
// shows read back as a 24-bit TGA file.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

#include "display/picture/zr_bit.h"
#include "display/picture/zr_dsp_state.h"
#include "foundation/zr_io.h"
#include "foundation/zr_mem.h"
#include "platform/pl.h"
#include "platform/pl_gl.h"

// Moves pictures between disk and bitmaps. Loading picks a format loader by the name's extension;
// zr_bit_load_with hands a reader the whole file in one memory block, which lives only for that
// call. Saving clips the requested rectangle first, then opens the file and lets one writer fill
// it, and a failure at any point after opening removes the file. Loaders and the writer alike
// return 0 on failure.
uint8_t *zr_bit_read_file(const char *name, size_t *size) {
    if (!name || !size) return nullptr;
    ZR_IO_FILE *f = zr_io_fopen(name, "rb");
    if (!f) return nullptr;
    long length = -1;
    if (zr_io_fseek(f, 0, SEEK_END) == 0) length = zr_io_ftell(f);
    uint8_t *data = nullptr;
    // The length stays -1 when seeking to the end fails, so an unmeasured file, an empty one and
    // one above ZR_BIT_MAX_BYTES all end the same way: null is returned and *size is left
    // untouched.
    if (length > 0 && static_cast<unsigned long>(length) <= ZR_BIT_MAX_BYTES &&
        zr_io_fseek(f, 0, SEEK_SET) == 0) {
        data = static_cast<uint8_t *>(zr_mem_malloc(static_cast<size_t>(length)));
        if (data && zr_io_fread(data, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length)) {
            zr_mem_free(data);
            data = nullptr;
        }
    }
    zr_io_fclose(f);
    if (data) *size = static_cast<size_t>(length);
    return data;
}

int zr_bit_load_with(ZR_BITMAP *bitmap, const char *name, uint8_t options, ZR_BIT_READER read) {
    if (!bitmap) return 0;
    // The record is cleared without freeing pixels it may hold, so the caller must release those
    // first. It also leaves an empty bitmap when the file can't be read.
    std::memset(bitmap, 0, sizeof *bitmap);
    size_t size = 0;
    uint8_t *data = zr_bit_read_file(name, &size);
    if (!data) return 0;
    int result = read(bitmap, data, size, name, options);
    // The reader must not leave pointers into data in the bitmap, because the block ends here
    // whatever the result.
    zr_mem_free(data);
    return result;
}

int zr_bit_load(ZR_BITMAP *bitmap, const char *name, uint8_t options) {
    if (!bitmap || !name) return 0;
    char upper[256];
    size_t n = 0;
    // Only the first 255 characters take part in the match. The extension is found anywhere in the
    // name and the order of the tests decides, so "a.tga.png" is loaded as PNG.
    for (; name[n] && n < sizeof upper - 1; ++n)
        upper[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[n])));
    upper[n] = 0;
    if (std::strstr(upper, ".PCX") || std::strstr(upper, ".PCC"))
        return zr_bit_load_pcx(bitmap, name, options);
    if (std::strstr(upper, ".PNG")) return zr_bit_load_png(bitmap, name, options);
    if (std::strstr(upper, ".TGA")) return zr_bit_load_tga(bitmap, name, options);
    return 0;
}

int zr_bit_load_at(const char *file, int line, ZR_BITMAP *bitmap, const char *name, uint8_t options) {
    int result = zr_bit_load(bitmap, name, options);
    if (result) zr_mem_name_located(bitmap->pixels, name, file, line);
    return result;
}

namespace {

// The OpenGL frame under the bitmap's place on the window, as a 24-bit TGA file, bottom row first;
// false when a row could not be read back (no memory) or written.
bool write_frame(std::FILE *file, const ZR_BITMAP *bitmap, int x, int y, int w, int h) {
    const std::size_t bytes = static_cast<std::size_t>(w) * 3;
    // Rounded up to a multiple of 4 to match the pack alignment set below: a row 5 pixels wide has
    // 15 bytes but needs a buffer of 16.
    auto *line = static_cast<uint8_t *>(zr_mem_malloc((bytes + 3) & ~static_cast<std::size_t>(3)));
    if (!line || !zr_bit_write_tga_header(file, w, h, 24)) {
        if (line) zr_mem_free(line);
        return false;
    }
    pl::GlService &gl = pl::opengl();
    gl.finish();
    // Pack settings left by other code could make OpenGL write past the one-row buffer, so each
    // one that matters is set here.
    gl.pixel_storei(pl::gl::pack_alignment, 4);
    gl.pixel_storei(pl::gl::pack_row_length, 0);
    gl.pixel_storei(pl::gl::pack_skip_rows, 0);
    gl.pixel_storei(pl::gl::pack_skip_pixels, 0);
    bool ok = true;
    for (int r = 0; ok && r < h; r++) {
        gl.read_pixels(bitmap->x + x, bitmap->y + y + r, w, 1, pl::gl::rgb, pl::gl::unsigned_byte, line);
        // OpenGL delivers red, green, blue, while TGA stores blue first.
        for (int i = 0; i < w; i++) std::swap(line[3 * i], line[3 * i + 2]);
        ok = std::fwrite(line, 1, bytes, file) == bytes;
    }
    zr_mem_free(line);
    return ok;
}

}  // namespace

int zr_bit_save(const ZR_BITMAP *bitmap, const char *name, const ZR_BIT_RECT *rect, uint8_t options) {
    if (!bitmap || !name || !bitmap->pixels) return 0;
    int x = 0, y = 0, w = bitmap->width, h = bitmap->height;
    if (rect) {
        x = rect->x;
        y = rect->y;
        w = rect->w;
        h = rect->h;
        if (w <= 0 || h <= 0 || x > bitmap->width || y > bitmap->height || x + w <= 0 || y + h <= 0) return 0;
        // With a bitmap 100 wide, x = -10 and w = 200 become x = 0 and w = 190 here; the right
        // edge then cuts w to 100.
        if (x < 0) {
            w += x;
            x = 0;
        }
        if (y < 0) {
            h += y;
            y = 0;
        }
        if (x + w > bitmap->width) w = bitmap->width - x;
        if (y + h > bitmap->height) h = bitmap->height - y;
    }
    // A rectangle that lies on the right or bottom edge leaves nothing to write.
    if (w <= 0 || h <= 0) return 0;
    const int bpp = bitmap->bpp;
    const bool frame = g_zr_dsp_state.opengl && !(options & ZR_BIT_SAVE_SOFTWARE);
    if (!frame && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
    // Opening truncates an existing file, so it waits until the request has passed the checks
    // above.
    std::FILE *file = pl::fopen(name, "wb");
    if (!file) return 0;
    bool ok = frame                    ? write_frame(file, bitmap, x, y, w, h)
              : (bpp == 4 || bpp == 8) ? zr_bit_write_pcx(file, bitmap, x, y, w, h)
                                       : zr_bit_write_tga(file, bitmap, x, y, w, h);
    if (std::ferror(file)) ok = false;
    // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed
    // save.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) {
        pl::remove(name);
        return 0;
    }
    return 1;
}
