#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the program icon, 32 x 32 in at most 16 colours: baldwin_icon.xpm, which the
window shows, and the same picture for the desktop: icons/<N>/baldwin.png enlarged
pixel for pixel (nearest neighbour) to the icon theme's sizes, and icons/baldwin.svg.

Two Baldwin figures one above the other: filled red squares joined by a black line
(the test figure) and black-outlined squares joined by a line (the comparison).
"""
import pathlib
import struct
import zlib

SIZE = 32
grid = [['.'] * SIZE for _ in range(SIZE)]


def box(x1, y1, x2, y2, outline, inside):
    for y in range(y1, y2 + 1):
        for x in range(x1, x2 + 1):
            edge = x in (x1, x2) or y in (y1, y2)
            grid[y][x] = outline if edge else inside


box(0, 0, SIZE - 1, SIZE - 1, '#', '.')
for top, colour, fill in ((6, 'r', 'r'), (19, '#', '.')):
    box(2, top, 8, top + 6, colour, fill)
    box(23, top, 29, top + 6, colour, fill)
    for x in range(9, 23):
        grid[top + 3][x] = '#'
# A hint of the window's background between the two figures.
for x in range(1, SIZE - 1):
    grid[15][x] = grid[16][x] = 'g'

colours = {'.': '#FFFFFF', '#': '#000000', 'r': '#FF0000', 'g': '#C0C0C0'}
here = pathlib.Path(__file__).parent
lines = ['/* XPM */',
         'static const char* const baldwin_icon_xpm[] = {',
         f'"{SIZE} {SIZE} {len(colours)} 1",']
lines += [f'"{k} c {v}",' for k, v in colours.items()]
lines += [f'"{"".join(row)}"{"," if i < SIZE - 1 else ""}' for i, row in enumerate(grid)]
lines.append('};')
(here / 'baldwin_icon.xpm').write_text('\n'.join(lines) + '\n')


def rgb(key):
    return bytes.fromhex(colours[key][1:])


def png(size):
    scale = size // SIZE
    rows = b''.join(b'\0' + b''.join(rgb(k) * scale for k in row) for row in grid
                    for _ in range(scale))
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data
                + struct.pack('>I', zlib.crc32(kind + data)))
    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))


# Whole multiples only, so every icon pixel stays a sharp square.
for size in (32, 64, 128, 256):
    folder = here / 'icons' / f'{size}x{size}'
    folder.mkdir(parents=True, exist_ok=True)
    (folder / 'baldwin.png').write_bytes(png(size))

# One rectangle per run of equal pixels in a row.
rects = []
for y, row in enumerate(grid):
    x = 0
    while x < SIZE:
        end = x
        while end < SIZE and row[end] == row[x]:
            end += 1
        rects.append(f'  <rect x="{x}" y="{y}" width="{end - x}" height="1" '
                     f'fill="{colours[row[x]]}"/>')
        x = end
(here / 'icons' / 'baldwin.svg').write_text(
    f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
    f'viewBox="0 0 {SIZE} {SIZE}" shape-rendering="crispEdges">\n'
    + '\n'.join(rects) + '\n</svg>\n')
