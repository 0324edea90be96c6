#!/usr/bin/env python3
"""Writes flood_fill_table.inc: Pillow's ImageDraw.floodfill of a maze, as the number of
pixels it fills and an FNV-1a hash of the fill mask (one byte a pixel, 1 filled, row by row).

    /usr/bin/python3 make_flood_fill_table.py

The maze (the test draws the same one): corridors on every third row, joined by the even
columns of the rows between; walls on the odd columns there and, on the corridors, where
(x x 31 + y x 17 + 5) % 211 is 0, so that a few pockets stay unreached. Its many open columns
keep more than 16,000 spans waiting at once.
"""
import os

from PIL import Image, ImageDraw

WIDTH, HEIGHT = 1000, 150


def wall(x, y):
    if y % 3 == 0:
        return (x * 31 + y * 17 + 5) % 211 == 0
    return x % 2 == 1


def main():
    image = Image.new('L', (WIDTH, HEIGHT))
    image.putdata([255 if wall(x, y) else 0 for y in range(HEIGHT) for x in range(WIDTH)])
    ImageDraw.floodfill(image, (0, 0), 128)
    mask = [1 if v == 128 else 0 for v in image.getdata()]
    h = 0x811C9DC5
    for v in mask:
        h = ((h ^ v) * 0x01000193) & 0xFFFFFFFF
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'flood_fill_table.inc')
    with open(path, 'w') as out:
        out.write('// Written by make_flood_fill_table.py: Pillow\'s flood fill of the maze from (0, 0).\n')
        out.write(f'constexpr int32_t kFloodMazeWidth = {WIDTH};\n')
        out.write(f'constexpr int32_t kFloodMazeHeight = {HEIGHT};\n')
        out.write(f'constexpr size_t kFloodMazeFilled = {sum(mask)};\n')
        out.write(f'constexpr uint32_t kFloodMazeHash = 0x{h:08X};\n')


if __name__ == '__main__':
    main()
