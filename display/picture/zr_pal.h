// Palettes: reference-counted records of 256 red, green, blue entries, loaded from the last 768
// bytes of a file, made current on the display and faded step by step.
#pragma once

#include <cstdint>

struct ZR_PALETTE {
    int32_t count;        // references; 1 when created or loaded
    uint8_t colors[768];  // red, green, blue per entry, in index order
};

// Reads the last 768 bytes of `file` (a shorter file fills the entries it covers, the rest black;
// an empty file is refused). NULL when the file cannot be opened or read or no memory is left.
ZR_PALETTE *zr_pal_load(const char *file);
ZR_PALETTE *zr_pal_load_at(const char *source_file, int line, const char *file);

// A new record with count 1: a copy of `source`'s colours, or all black for NULL.
ZR_PALETTE *zr_pal_alloc(const ZR_PALETTE *source);

// Drops one reference; the record is freed when none is left. NULL and records whose count is
// already 0 (the display's own current palette) are left alone.
void zr_pal_free(ZR_PALETTE *palette);

// Makes the colours current on the display; NULL is ignored.
void zr_pal_use(const ZR_PALETTE *palette);

// Sets one entry (0..255) of the current palette and pushes it to the surface side.
void zr_pal_set_entry(int index, uint8_t red, uint8_t green, uint8_t blue);

// One step of `count` entries from `first` toward one colour (entries past 255 are not touched);
// returns how many of them had not reached it when the step began.
int zr_pal_fade_to_color(ZR_PALETTE *palette, uint8_t first, uint8_t count, const uint8_t target[3],
                         uint8_t step);

// The same toward the entries of another palette; 0 when either is NULL.
int zr_pal_fade_to_palette(ZR_PALETTE *palette, uint8_t first, uint8_t count, const ZR_PALETTE *target,
                           uint8_t step);
