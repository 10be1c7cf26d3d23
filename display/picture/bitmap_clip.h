// The working rectangles of the bitmap copies and their clipping to the destination, shared by the
// software copies and the OpenGL ones. S and D start as the caller's rectangles (or the whole
// bitmaps) and are cut and moved as each copy mode asks; all halvings are shifts right by one.
#pragma once

#include <cstdint>

#include "display/picture/zr_bit.h"

struct ZR_BIT_WORK {
    int x, y, w, h;
};

ZR_BIT_WORK zr_bit_working(const ZR_BIT_RECT *rect, const ZR_BITMAP *bitmap);
// The destination rectangle is empty or lies wholly outside the destination: nothing is drawn.
bool zr_bit_rejected(const ZR_BITMAP *dst, const ZR_BIT_RECT *dst_rect);
// Straight copy: centring, then the right, bottom, left and top edges.
void zr_bit_clip_straight(const ZR_BITMAP *dst, ZR_BIT_WORK &D, ZR_BIT_WORK &S, uint8_t flags);
// Doubled copy: the edges (the left and top ones move the source by half the hidden part), then
// centring on the clipped rectangles.
void zr_bit_clip_doubled(const ZR_BITMAP *dst, ZR_BIT_WORK &D, ZR_BIT_WORK &S, uint8_t flags);
// Scaled copy: the four edges keeping the scale; returns the source columns the right edge cut.
int zr_bit_clip_scaled(const ZR_BITMAP *dst, ZR_BIT_WORK &D, ZR_BIT_WORK &S);
