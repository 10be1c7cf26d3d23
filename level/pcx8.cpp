// The level engine's reader of 8-bit PCX pictures. The file is taken as one 8-bit plane; every
// length in the header is checked against the file before it is trusted.
#include <cstdio>

#include "foundation/zr_io.h"
#include "level/level.h"

namespace {

constexpr int k_header_size = 128;
constexpr int k_max_side = 32767;  // sizes are kept in 16-bit fields
constexpr int k_longest_run = 63;

int get16(const uint8_t *p) {
    return p[0] | (p[1] << 8);
}

}  // namespace

int pcx_decode_line(uint8_t *buffer, ZR_IO_FILE *file, int count, int shift) {
    int i = 0;
    while (i < count) {
        const int c = zr_io_fgetc(file);
        if (c < 0) return 0;
        if ((c & 0xC0) == 0xC0) {
            const int value = zr_io_fgetc(file);
            if (value < 0) return 0;
            // A run never continues past the end of its line.
            for (int n = c & 0x3F; n > 0 && i < count; --n) buffer[i++] = static_cast<uint8_t>(value + shift);
        } else {
            buffer[i++] = static_cast<uint8_t>(c + shift);
        }
    }
    return 1;
}

int load_pcx(const char *name, int colours, int first_source, int first_target, IMAGE_8 *image) {
    (void)colours;  // the palette of the file is not used: the program's own palette is in force
    ZR_IO_FILE *f = zr_io_fopen(name, "rb");
    if (!f) {
        fatal_error("Cant open the file : %s", name);
        level_end_process(1);
    }
    uint8_t *pixels = nullptr;
    uint8_t *line = nullptr;
    auto damaged = [&]() {
        if (pixels) free_checked(pixels);
        if (line) free_checked(line);
        zr_io_fclose(f);
        fatal_error("The PCX file is damaged : %s", name);
        level_end_process(1);
    };
    uint8_t header[k_header_size];
    if (zr_io_fread(header, 1, sizeof header, f) != sizeof header) damaged();
    const int width = get16(header + 8) - get16(header + 4) + 1;
    const int height = get16(header + 10) - get16(header + 6) + 1;
    const int line_length = get16(header + 66);
    if (width < 1 || height < 1 || width > k_max_side || height > k_max_side || line_length < width)
        damaged();
    // Each byte of the file gives at most one run: a file too short for the picture is damaged
    // before anything is allocated for it.
    zr_io_fseek(f, 0, SEEK_END);
    const long file_size = zr_io_ftell(f);
    zr_io_fseek(f, k_header_size, SEEK_SET);
    if ((int64_t)line_length * height > (int64_t)(file_size - k_header_size) * k_longest_run) damaged();

    pixels = static_cast<uint8_t *>(alloc_named(width * height, "pcx data in load pcx file"));
    if (!pixels) {
        zr_io_fclose(f);
        fatal_error("Not enough memory for loading the file : %s", name);
        level_end_process(1);
    }
    line = static_cast<uint8_t *>(alloc_named(line_length, "buffer in cargar pcx"));
    if (!line) {
        free_checked(pixels);
        zr_io_fclose(f);
        fatal_error("Not enough memory for buffer_aux");
        level_end_process(0);
    }
    const int shift = first_target - first_source;
    for (int r = 0; r < height; ++r) {
        if (!pcx_decode_line(line, f, line_length, shift)) damaged();
        for (int c = 0; c < width; ++c) pixels[(size_t)r * width + c] = line[c];
    }
    free_checked(line);
    zr_io_fclose(f);
    image->height = height;
    image->width = width;
    image->pixels = pixels;
    return 1;
}
