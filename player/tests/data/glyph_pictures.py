"""What the text-line reference scripts share: glyphs as hb-shape places them, FreeType's
rasterising of a glyph at a fractional pen into a coverage picture, and the greyscale file."""
import json
import math
import subprocess

import freetype


def shaped(font, text, size, direction=None):
    """Glyph ids with their x and y offsets from the line's start, in 1/2048 pixels (y up)."""
    return shaped_line(font, text, size, direction)[0]


def shaped_line(font, text, size, direction=None, features=None):
    """As shaped, with the line's whole advance; features as hb-shape takes them ("-kern")."""
    command = ["hb-shape", "--font-size=%d" % (size * 2048), "--no-glyph-names", "--output-format=json"]
    if direction:
        command.append("--direction=" + direction)
    if features:
        command.append("--features=" + features)
    out = subprocess.run(command + [font, text], check=True, capture_output=True, text=True).stdout
    pen, placed = 0, []
    for g in json.loads(out):
        placed.append((g["g"], pen + g["dx"], g["dy"]))
        pen += g["ax"]
    return placed, pen


def blank(width, height):
    return [[0.0] * width for _ in range(height)]


def draw_glyph(cover, face, glyph, pen_x, pen_y):
    """Adds the glyph's coverage with its origin at (pen_x, pen_y), y down; the face's size is set."""
    height, width = len(cover), len(cover[0])
    whole_x, whole_y = math.floor(pen_x), math.floor(pen_y)
    delta = freetype.Vector(int(round((pen_x - whole_x) * 64)), int(round((whole_y - pen_y) * 64)))
    face.set_transform(freetype.Matrix(0x10000, 0, 0, 0x10000), delta)
    face.load_glyph(glyph, freetype.FT_LOAD_NO_HINTING | freetype.FT_LOAD_RENDER)
    slot = face.glyph
    bitmap = slot.bitmap
    for row in range(bitmap.rows):
        for column in range(bitmap.width):
            value = bitmap.buffer[row * bitmap.pitch + column] / 255.0
            px, py = whole_x + slot.bitmap_left + column, whole_y - slot.bitmap_top + row
            if 0 <= px < width and 0 <= py < height:
                cover[py][px] = 1 - (1 - cover[py][px]) * (1 - value)


def write_grey(path, cover):
    """Black ink on white as a binary PGM file."""
    grey = bytes(int(round(255 * (1 - c))) for row in cover for c in row)
    with open(path, "wb") as out:
        out.write(b"P5\n%d %d\n255\n" % (len(cover[0]), len(cover)))
        out.write(grey)
