// FLIC player: FLI and FLC animations decoded into an 8-bit frame buffer with their own palette,
// one frame at a time by the platform's tick count, and drawn into any bitmap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/picture/zr_bit.h"
#include "display/picture/zr_pal.h"

struct ZR_FLIC {
    int16_t x, y;  // added to the target's position in the frame's bitmap record
    uint16_t width, height;
    uint32_t size;    // width x height
    uint16_t frames;  // frames in the file
    uint16_t frame;   // frame in the buffer, 1 .. frames; 0 before the first
    uint16_t type;    // 1 FLI, 2 FLC
    uint16_t depth;   // 8
    uint32_t delay;   // milliseconds per frame
    uint32_t last_tick;
    uint16_t palette_changed;  // set by a colour chunk; the caller clears it
    ZR_PALETTE *palette;
    uint8_t *first_frame, *next_frame, *loop_frame;  // chunks inside image
    uint8_t *pixels;                                 // frame buffer, size bytes
    uint8_t *image;                                  // the file after its 128-byte header
    uint32_t image_size;
    char *name;
    uint32_t open_mark;  // ZR_FLIC_OPEN while the player holds the record's blocks, else anything
};

constexpr uint32_t ZR_FLIC_OPEN = 0x464C4943u;

// mode must be 1 or 2. The record may hold anything: one that the player marked open is closed
// first, any other is only cleared.
int zr_flic_open(ZR_FLIC *flic, const char *file, uint8_t mode);
// The same over the bytes of a whole file in memory (they are copied).
int zr_flic_open_memory(ZR_FLIC *flic, const uint8_t *data, size_t size, const char *name, uint8_t mode);
// Milliseconds until zr_flic_next_frame shows the next frame by the tick count: 0 when it is due.
uint32_t zr_flic_wait_ms(const ZR_FLIC *flic);
int zr_flic_next_frame(ZR_FLIC *flic, uint8_t force);
void zr_flic_draw(ZR_FLIC *flic, ZR_BITMAP *target, uint8_t mode);
void zr_flic_clear(ZR_FLIC *flic);
void zr_flic_close(ZR_FLIC *flic);
void zr_flic_rewind(ZR_FLIC *flic);

// Chunk decoders over one sub-chunk's data (n bytes); 0 when the data does not fit the frame.
int zr_flic_color256(ZR_FLIC *flic, const uint8_t *data, size_t n);
int zr_flic_color64(ZR_FLIC *flic, const uint8_t *data, size_t n);
int zr_flic_delta_flc(ZR_FLIC *flic, const uint8_t *data, size_t n);
int zr_flic_delta_fli(ZR_FLIC *flic, const uint8_t *data, size_t n);
int zr_flic_brun(ZR_FLIC *flic, const uint8_t *data, size_t n);
