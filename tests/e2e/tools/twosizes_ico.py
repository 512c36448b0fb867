#!/usr/bin/env python3
"""Writes an icon file whose images differ by size: 16 x 16 all green, 32 x 32 all blue,
both opaque. A menu face shows which of them the system drew: the colour tells."""
import struct
import sys

SIZES = {16: (0, 255, 0), 32: (0, 0, 255)}


def image(size, rgb):
    pixels = bytes([rgb[2], rgb[1], rgb[0], 255]) * (size * size)
    mask = bytes(((size + 31) // 32 * 4) * size)  # 1 bit a pixel, rows padded to 4 bytes; 0 = drawn
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def icon_file():
    images = [image(size, rgb) for size, rgb in SIZES.items()]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(icon_file())
