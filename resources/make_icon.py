#!/usr/bin/env python3
"""Writes baldwin_icon.xpm: the program icon, 32 x 32 in at most 16 colours.

Two Baldwin figures one above the other: filled red squares joined by a black line
(the test figure) and black-outlined squares joined by a line (the comparison).
"""
import pathlib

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
lines = ['/* XPM */',
         'static const char* const baldwin_icon_xpm[] = {',
         f'"{SIZE} {SIZE} {len(colours)} 1",']
lines += [f'"{k} c {v}",' for k, v in colours.items()]
lines += [f'"{"".join(row)}"{"," if i < SIZE - 1 else ""}' for i, row in enumerate(grid)]
lines.append('};')
pathlib.Path(__file__).with_name('baldwin_icon.xpm').write_text('\n'.join(lines) + '\n')
