#!/usr/bin/env python3
"""Draws the program icon, the picture window's icon and the status strip bitmap as 24-bit BMP
files."""
import struct
from pathlib import Path

GREY = (192, 192, 192)
DARK = (128, 128, 128)
WHITE = (255, 255, 255)


def write_bmp(path, width, height, pixel):
    row_size = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        data += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    Path(path).write_bytes(header + info + data)


PANELS = [(6, 173), (176, 228), (231, 305), (308, 423), (426, 536)]


def strip(x, y):
    for left, right in PANELS:
        if left <= x <= right and 3 <= y <= 21:
            if y == 3 or x == left:
                return DARK
            if y == 21 or x == right:
                return WHITE
    return GREY


def icon(x, y):
    # A grey terminal with a green prompt line on a dark screen.
    if 2 <= x <= 29 and 3 <= y <= 24:
        if 5 <= x <= 26 and 6 <= y <= 21:
            if y in (9, 13) and 7 <= x <= 7 + (14 if y == 9 else 9):
                return (0, 255, 0)
            if y == 17 and 7 <= x <= 9:
                return (255, 255, 0)
            return (0, 0, 128)
        return GREY
    if 10 <= x <= 21 and 25 <= y <= 28:
        return DARK
    return (0, 128, 128)


def picture_icon(x, y):
    # A framed landscape: sky with a sun, green hills, in a brown frame.
    if x < 2 or x > 29 or y < 4 or y > 27:
        return (0, 128, 128)
    if x < 4 or x > 27 or y < 6 or y > 25:
        return (128, 64, 0)
    if (x - 21) ** 2 + (y - 11) ** 2 <= 9:
        return (255, 255, 0)
    hill = 19 - (x - 10) ** 2 // 12 if x < 18 else 22 - (x - 23) ** 2 // 10
    if y >= max(hill, 17):
        return (0, 160, 0)
    return (128, 192, 255)


if __name__ == "__main__":
    here = Path(__file__).parent
    write_bmp(here / "status_strip.bmp", 540, 25, strip)
    write_bmp(here / "tavolin.bmp", 32, 32, icon)
    write_bmp(here / "picture.bmp", 32, 32, picture_icon)
