#!/usr/bin/env python3
"""Checks on xwd shots of the game's window (32-bit pixels, as a 24-bit X server gives them).

  xwd_check.py moved A B
      the pictures below the menu bar differ: the game is running
  xwd_check.py cleared SHOT BAR PICTURE_W PICTURE_H
      every pixel of the client area (below the menu bar strip of BAR rows) outside the picture's
      PICTURE_W x PICTURE_H at its top-left corner is black
Exits 1 with a message when the check fails.
"""
import struct
import sys


def read(path):
    data = open(path, 'rb').read()
    header = struct.unpack('>25I', data[:100])
    header_size, width, height = header[0], header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = header[7], header[11], header[12], header[19]
    if bits_per_pixel != 32:
        sys.exit('FAIL: %s has %d bits per pixel' % (path, bits_per_pixel))
    start = header_size + 12 * ncolors
    fmt = '<I' if byte_order == 0 else '>I'

    def pixel(x, y):
        at = start + y * bytes_per_line + 4 * x
        return struct.unpack(fmt, data[at:at + 4])[0] & 0xFFFFFF

    return width, height, pixel, data[start:]


def main(args):
    if args[0] == 'moved':
        _, _, _, a = read(args[1])
        _, _, _, b = read(args[2])
        if a == b:
            sys.exit('FAIL: the picture stands still')
        return
    if args[0] == 'cleared':
        width, height, pixel, _ = read(args[1])
        bar, pw, ph = (int(v) for v in args[2:5])
        left = [(x, y) for y in range(bar, height) for x in range(width)
                if (x >= pw or y - bar >= ph) and pixel(x, y) != 0]
        if left:
            x, y = left[0]
            sys.exit('FAIL: %d pixels beside the %dx%d picture in the %dx%d window are not black, '
                     'the first at %d,%d: %06x' % (len(left), pw, ph, width, height, x, y, pixel(x, y)))
        return
    sys.exit('unknown check ' + args[0])


main(sys.argv[1:])
