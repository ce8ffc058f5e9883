#!/usr/bin/env python3
"""Draws the program's icons for the desktop: a scalable SVG and PNG files for the hicolor theme.

The program icon is the window icon of tavolin.bmp (drawn by draw_images.py), held here as the
rectangles it is made of on its 32 by 32 grid, so every size shows the same terminal. The
picture window's icon is picture.bmp (drawn by draw_images.py too), traced cell by cell into
rectangles, so every size shows the same framed landscape.

    draw_icons.py           writes the icons under icons/hicolor/
    draw_icons.py --check   checks the written icons and both bitmaps against the drawings
"""
import struct
import sys
import zlib
from pathlib import Path

ICON_ID = "io.github.tavolin.Tavolin"
PICTURE_ICON_ID = ICON_ID + "-picture"
GRID = 32
PNG_SIZES = (48, 128, 256)

# Painted in order, each over the ones before: (left, top, right, bottom) in grid cells,
# right and bottom included, and the colour.
RECTANGLES = [
    ((0, 0, 31, 31), (0, 128, 128)),  # the desk
    ((2, 3, 29, 24), (192, 192, 192)),  # the terminal's case
    ((5, 6, 26, 21), (0, 0, 128)),  # its screen
    ((7, 9, 21, 9), (0, 255, 0)),  # two lines of text
    ((7, 13, 16, 13), (0, 255, 0)),
    ((7, 17, 9, 17), (255, 255, 0)),  # the prompt
    ((10, 25, 21, 28), (128, 128, 128)),  # the stand
]

HERE = Path(__file__).parent
ICON_DIR = HERE / "icons" / "hicolor"


def svg_path(icon_id):
    return ICON_DIR / "scalable" / "apps" / f"{icon_id}.svg"


def png_path(icon_id, size):
    return ICON_DIR / f"{size}x{size}" / "apps" / f"{icon_id}.png"


def svg_text(title, rectangles):
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{GRID}" height="{GRID}" '
        f'viewBox="0 0 {GRID} {GRID}" shape-rendering="crispEdges">',
        f"  <title>{title}</title>",
    ]
    for (left, top, right, bottom), (r, g, b) in rectangles:
        lines.append(
            f'  <rect x="{left}" y="{top}" width="{right - left + 1}" '
            f'height="{bottom - top + 1}" fill="#{r:02x}{g:02x}{b:02x}"/>'
        )
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def overlap(low, high, cell_low, cell_high):
    return max(0.0, min(high, cell_high) - max(low, cell_low))


def render(rectangles, size):
    """The drawing at size by size pixels as rows of (r, g, b); edges that cut a pixel blend
    by the part of the pixel each rectangle covers."""
    scale = size / GRID
    pixels = [[(0.0, 0.0, 0.0) for _ in range(size)] for _ in range(size)]
    for (left, top, right, bottom), colour in rectangles:
        x0, x1 = left * scale, (right + 1) * scale
        y0, y1 = top * scale, (bottom + 1) * scale
        for y in range(int(y0), min(size, int(y1) + 1)):
            height = overlap(y0, y1, y, y + 1)
            if height == 0:
                continue
            row = pixels[y]
            for x in range(int(x0), min(size, int(x1) + 1)):
                cover = height * overlap(x0, x1, x, x + 1)
                if cover == 0:
                    continue
                row[x] = tuple(old + (new - old) * cover for old, new in zip(row[x], colour))
    return [[tuple(int(c + 0.5) for c in pixel) for pixel in row] for row in pixels]


def png_bytes(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def read_png(path):
    """Rows of (r, g, b) of a PNG file written by png_bytes."""
    data = Path(path).read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind, body = data[pos + 4 : pos + 8], data[pos + 8 : pos + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[pos + 8 + length : pos + 12 + length])[0]:
            raise ValueError(f"{path}: damaged {kind.decode()} chunk")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour_type = header[:4]
    if (depth, colour_type) != (8, 2):
        raise ValueError(f"{path}: not an 8-bit RGB PNG")
    raw = zlib.decompress(idat)
    stride = width * 3 + 1
    rows = []
    for y in range(height):
        line = raw[y * stride : (y + 1) * stride]
        if line[0] != 0:
            raise ValueError(f"{path}: row {y} is filtered")
        rows.append([tuple(line[1 + 3 * x : 4 + 3 * x]) for x in range(width)])
    return rows


def read_bmp(path):
    """Rows of (r, g, b), top row first, of a 24-bit bottom-up BMP file."""
    data = Path(path).read_bytes()
    offset = struct.unpack("<I", data[10:14])[0]
    width, height, _, bits = struct.unpack("<iiHH", data[18:30])
    if bits != 24 or height <= 0:
        raise ValueError(f"{path}: not a 24-bit bottom-up BMP")
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        line = data[offset + y * stride : offset + y * stride + width * 3]
        rows.append([(line[3 * x + 2], line[3 * x + 1], line[3 * x]) for x in range(width)])
    return rows


def trace(rows):
    """The rectangles a picture of grid cells is made of: its most common colour as the
    ground, then each run of another colour along a row, joined with the same run of the rows
    below it."""
    counts = {}
    for row in rows:
        for colour in row:
            counts[colour] = counts.get(colour, 0) + 1
    ground = max(counts, key=counts.get)
    rectangles = [((0, 0, GRID - 1, GRID - 1), ground)]
    open_runs = {}  # (left, right, colour) -> index in rectangles of the run reaching this row
    for y, row in enumerate(rows):
        runs, x = {}, 0
        while x < GRID:
            end = x
            while end + 1 < GRID and row[end + 1] == row[x]:
                end += 1
            if row[x] != ground:
                key = (x, end, row[x])
                if key in open_runs:
                    (left, top, right, _), colour = rectangles[open_runs[key]]
                    rectangles[open_runs[key]] = ((left, top, right, y), colour)
                    runs[key] = open_runs[key]
                else:
                    rectangles.append(((x, y, end, y), row[x]))
                    runs[key] = len(rectangles) - 1
            x = end + 1
        open_runs = runs
    return rectangles


def icons():
    """Each icon as its id, its title, its rectangles and the bitmap that must show it."""
    return [
        (ICON_ID, "Tavolin", RECTANGLES, HERE / "tavolin.bmp"),
        (PICTURE_ICON_ID, "Tavolin room picture", trace(read_bmp(HERE / "picture.bmp")),
         HERE / "picture.bmp"),
    ]


def write():
    for icon_id, title, rectangles, _ in icons():
        svg_path(icon_id).parent.mkdir(parents=True, exist_ok=True)
        svg_path(icon_id).write_text(svg_text(title, rectangles), encoding="utf-8")
        for size in PNG_SIZES:
            png_path(icon_id, size).parent.mkdir(parents=True, exist_ok=True)
            png_path(icon_id, size).write_bytes(png_bytes(render(rectangles, size)))


def check():
    faults = []
    for icon_id, title, rectangles, bitmap in icons():
        if read_bmp(bitmap) != render(rectangles, GRID):
            faults.append(f"{bitmap.name} is no longer the picture drawn here: redraw both together")
        svg = svg_path(icon_id)
        if not svg.is_file() or svg.read_text(encoding="utf-8") != svg_text(title, rectangles):
            faults.append(f"{svg} is missing or out of date")
        for size in PNG_SIZES:
            try:
                if read_png(png_path(icon_id, size)) != render(rectangles, size):
                    faults.append(
                        f"{png_path(icon_id, size)} does not show the drawing at {size} pixels")
            except (OSError, ValueError) as error:
                faults.append(str(error))
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print("run resources/draw_icons.py to draw the icons again", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--check"]:
        sys.exit(check())
    if sys.argv[1:]:
        sys.exit(__doc__)
    write()
