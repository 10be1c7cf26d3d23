// Loading an S3M file: the whole file is read through the file layer into a pool block and
// converted; the image is freed and the file closed on every path.
#include <cstdio>

#include "foundation/zr_io.h"
#include "sound/tracker/mod_internal.h"

MOD_SONG_BLOCK *s3m_load(const char *path, int mode, MOD_POOL_CHUNK *pool) {
    ZR_IO_FILE *f = zr_io_fopen(path, "rb");
    if (!f) return nullptr;
    MOD_SONG_BLOCK *song = nullptr;
    long size = -1;
    if (zr_io_fseek(f, 0, SEEK_END) == 0) size = zr_io_ftell(f);
    if (size > 0 && size < 0x7FFF0000L && zr_io_fseek(f, 0, SEEK_SET) == 0) {
        uint8_t *image = static_cast<uint8_t *>(pool_alloc(pool, static_cast<uint32_t>(size), 4, 0));
        if (image) {
            size_t got = zr_io_fread(image, 1, static_cast<size_t>(size), f);
            if (got == static_cast<size_t>(size)) song = s3m_convert(image, got, mode, pool);
            pool_free(pool, image);
        }
    }
    zr_io_fclose(f);
    return song;
}
