#!/usr/bin/env python3
"""Writes DistanceReference.inc: expected glyph coverage for the distance-field rasteriser.

Two kinds of reference:
  * Outlines in 1/1024 em units, placed like the rasteriser places them, with exact signed
    distances from numpy (distance to the nearest flattened segment, signed by the non-zero
    winding rule) mapped to coverage between the cut-offs.
  * DejaVu Sans glyphs rendered by FreeType in its signed-distance-field mode (its default spread of 8 pixels), the
    distances mapped to coverage between the same cut-offs, with the pixel origin of the image.

    python3 make_distance_tables.py > DistanceReference.inc
"""
import math
import sys

import freetype
import numpy as np

SPREAD = 8.0  # FreeType's default spread of its signed distance fields, in pixels
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

MOVE, LINE, CURVE = 0, 1, 2

SQUARE = [(MOVE, 100, 100), (LINE, 900, 100), (LINE, 900, 900), (LINE, 100, 900), (LINE, 100, 100)]
HOLE = SQUARE + [(MOVE, 300, 300), (LINE, 300, 700), (LINE, 700, 700), (LINE, 700, 300), (LINE, 300, 300)]
OVERLAP = [(MOVE, 100, 100), (LINE, 600, 100), (LINE, 600, 600), (LINE, 100, 600), (LINE, 100, 100),
           (MOVE, 400, 400), (LINE, 900, 400), (LINE, 900, 900), (LINE, 400, 900), (LINE, 400, 400)]
TRIANGLE = [(MOVE, 100, 100), (LINE, 900, 150), (LINE, 450, 950), (LINE, 100, 100)]
OPEN_TRIANGLE = [(MOVE, 100, 100), (LINE, 900, 150), (LINE, 450, 950)]
ROUND = [(MOVE, 900, 500), (CURVE, 500, 900, 900, 900), (CURVE, 100, 500, 100, 900),
         (CURVE, 500, 100, 100, 100), (CURVE, 900, 500, 900, 100)]
EMPTY = []

# name, outline, size (points), x, y (rasteriser frame), scaleX, scaleY, angle, grid fit,
# outside, inside cut-off, version flag
CASES = [
    ("square", SQUARE, 20, 10.3, -20.6, 1, 1, 0, 0, -0.56, 0.5, True),
    ("square at corners", SQUARE, 20, 10.3, -20.6, 1, 1, 0, 0, -0.56, 0.5, False),
    ("hole", HOLE, 30, 4.2, -7.7, 1, 1, 0, 1, -0.56, 0.5, True),
    ("overlapping contours", OVERLAP, 16, 0.1, -0.1, 1, 1, 0, 0, -0.56, 0.5, True),
    ("rotated triangle", TRIANGLE, 24, 3.3, -5.1, 1, 1, 0.3, 0, -0.56, 0.5, True),
    ("open triangle", OPEN_TRIANGLE, 24, 3.3, -5.1, 1, 1, 0, 0, -0.56, 0.5, True),
    ("round subpixel", ROUND, 40, 7.4, -2.2, 1, 1, 0, 2, -0.8, 0.8, True),
    ("round thin", ROUND, 13.25, 1.1, -3.3, 1.5, 0.75, 0, 0, -0.7, 0.3, True),
    ("round equal cut-offs", ROUND, 18, 0.3, -0.3, 1, 1, 0, 0, 0.1, 0.1, True),
    ("empty", EMPTY, 20, 10.3, -20.6, 1, 1, 0, 0, -0.56, 0.5, True),
]

# character, pixel size, cut-offs, the lowest PSNR in dB the rasteriser's coverage may have
# against FreeType's (its distances come in steps of 1/16 pixel, which bounds the agreement);
# the pen stands at the origin.
FREETYPE_CASES = [
    ("a", 24, -0.56, 0.5, 35.0),
    ("g", 32, -0.56, 0.5, 35.0),
    ("O", 20, -0.56, 0.5, 36.5),
    ("W", 40, -0.8, 0.8, 40.5),
    ("&", 28, -0.56, 0.5, 36.0),
]


def bounds_of(outline):
    points = []
    for s in outline:
        points.append((s[1], s[2]))
        if s[0] == CURVE:
            points.append((s[3], s[4]))
    if not points:
        return (0.0, 0.0, 0.0, 0.0)
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (min(xs), min(ys), max(xs), max(ys))


def place(outline, size, x, y, sx, sy, angle, grid, version):
    b = bounds_of(outline)
    w, h = b[2] - b[0], b[3] - b[1]
    extent = max(w, h)
    side = extent * 1.4 if extent > 0 else 1.4
    scale = 1 / side
    off_x = scale * ((side - w) / 2 - b[0])
    off_y = scale * ((side - h) / 2 - b[1])
    em = 1024 * scale
    k = size / em
    m, o = k * sx, k * sy
    if angle == 0:
        xx, xy, yx, yy = m, 0.0, 0.0, o
        tx, ty = x - m * off_x, y - o * off_y
    else:
        s, c = math.sin(angle), math.cos(angle)
        xx, xy, yx, yy = m * c, -o * s, m * s, o * c
        kk = -(x - x) - m * off_x
        ll = -(y - y) - o * off_y
        tx = x + kk * c - ll * s
        ty = y + kk * s + ll * c
    if version:
        tx -= 0.5
        ty -= 0.5
    subpixel = angle == 0 and grid == 2
    x_lo, x_hi = min(0, xx, xy, xx + xy), max(0, xx, xy, xx + xy)
    y_lo, y_hi = min(0, yx, yy, yx + yy), max(0, yx, yy, yx + yy)
    width = math.floor(x_hi - x_lo + (1.6666666 if subpixel else 1)) if x_lo < x_hi else 0
    height = math.floor(y_hi - y_lo + 1) if y_lo < y_hi else 0
    x0 = math.floor(tx + x_lo + (0.16666667 if subpixel else 0.5))
    y0 = math.floor(ty + y_lo + 0.5)
    for v in (tx + x_lo + 0.5, ty + y_lo + 0.5, x_hi - x_lo + 1, y_hi - y_lo + 1):
        assert abs(v - round(v)) > 1e-3, "a placement on a rounding boundary"
    tx -= x0
    ty -= y0

    def to_pixels(px, py):
        nx, ny = px * scale + off_x, py * scale + off_y
        return (xx * nx + xy * ny + tx, yx * nx + yy * ny + ty)

    return (x0, y0, width, height), to_pixels


def flatten(outline, to_pixels):
    contours = []
    current = (0.0, 0.0)
    for s in outline:
        end = to_pixels(s[1], s[2])
        if s[0] == MOVE:
            contours.append([end])
            current = end
            continue
        contour = contours[-1]
        if s[0] == CURVE:
            p1 = to_pixels(s[3], s[4])
            dev = math.hypot(p1[0] - (current[0] + end[0]) / 2, p1[1] - (current[1] + end[1]) / 2)
            n = math.floor(math.sqrt(5 * dev)) + 1
            if n == 2:
                contour.append((((current[0] + end[0]) / 2 + p1[0]) / 2, ((current[1] + end[1]) / 2 + p1[1]) / 2))
            elif n > 2:
                for i in range(1, n):
                    t = i / n
                    u = 1 - t
                    contour.append((u * u * current[0] + 2 * t * u * p1[0] + t * t * end[0],
                                    u * u * current[1] + 2 * t * u * p1[1] + t * t * end[1]))
        contour.append(end)
        current = end
    for contour in contours:
        if len(contour) > 1 and contour[-1] != contour[0]:
            contour.append(contour[0])
    segments = []
    for contour in contours:
        for a, b in zip(contour, contour[1:]):
            segments.append((a, b))
    return segments


def signed_distances(segments, width, height):
    jj, ii = np.mgrid[0:height, 0:width].astype(np.float64)
    best = np.full((height, width), np.inf)
    winding = np.zeros((height, width), dtype=np.int64)
    for (ax, ay), (bx, by) in segments:
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy
        if length2 > 0:
            t = np.clip(((ii - ax) * dx + (jj - ay) * dy) / length2, 0, 1)
        else:
            t = np.zeros_like(ii)
        best = np.minimum(best, np.hypot(ii - (ax + t * dx), jj - (ay + t * dy)))
        # Non-zero winding along each sample row; vertices on a row are nudged up.
        ay2 = ay + 0.001 if abs(ay - round(ay)) < 1e-8 else ay
        by2 = by + 0.001 if abs(by - round(by)) < 1e-8 else by
        lo, hi = min(ay2, by2), max(ay2, by2)
        if math.floor(lo) == math.floor(hi):
            continue
        direction = 1 if by2 > ay2 else -1
        for j in range(max(math.floor(lo) + 1, 0), min(math.floor(hi), height - 1) + 1):
            x = ax + (j - ay2) * (bx - ax) / (by2 - ay2)
            winding[j, :] += np.where(np.arange(width) > x, direction, 0)
    return np.where(winding != 0, best, -best)


def coverage(values, outside, inside):
    out = np.zeros(values.shape, dtype=np.int64)
    between = (values >= outside) & (values < inside)
    scaled = np.floor((values - outside) / (inside - outside if inside != outside else 1) * 255)
    out[between] = scaled[between]
    out[values >= inside] = 255
    return out


def f(value):
    """A float literal of C++."""
    return repr(float(value)) + "f"


def c_bytes(array):
    flat = [str(int(v)) for v in array.reshape(-1)]
    lines = []
    for start in range(0, len(flat), 32):
        lines.append("        " + ", ".join(flat[start:start + 32]) + ",")
    return "\n".join(lines) if lines else "        0,"


def super_fast_hash(data):
    """The 32-bit hash of glyph data, written from its published description."""
    mask = 0xFFFFFFFF
    if not data:
        return 0
    h = len(data)
    half = lambda i: data[i] | (data[i + 1] << 8)
    rest = len(data) & 3
    i = 0
    for _ in range(len(data) >> 2):
        h = (h + half(i)) & mask
        h ^= ((h << 16) ^ (half(i + 2) << 11)) & mask
        h = (h + (h >> 11)) & mask
        i += 4
    if rest == 3:
        h = (h + half(i)) & mask
        h ^= (h << 16) & mask
        h ^= (data[i + 2] << 18) & mask
        h = (h + (h >> 11)) & mask
    elif rest == 2:
        h = (h + half(i)) & mask
        h ^= (h << 11) & mask
        h = (h + (h >> 17)) & mask
    elif rest == 1:
        h = (h + data[i]) & mask
        h ^= (h << 10) & mask
        h = (h + (h >> 1)) & mask
    h ^= (h << 3) & mask
    h = (h + (h >> 5)) & mask
    h ^= (h << 2) & mask
    h = (h + (h >> 15)) & mask
    h ^= (h << 10) & mask
    return h


HASH_INPUTS = [b"", b"a", b"ab", b"abc", b"abcd", b"glyph shapes", b"\x00\xff\x80\x7f\x01", bytes(range(256))]

# Premultiplied pixel under, straight colour, coverage.
BLENDS = [(0x00000000, 0xFF000000, 255), (0x00000000, 0xFF000000, 128), (0xFFFFFFFF, 0xFF000000, 64),
          (0xFFFFFFFF, 0xFFFF0000, 200), (0x80402010, 0x80FFFFFF, 255), (0x80402010, 0x8000FF00, 1),
          (0xFF123456, 0x00FFFFFF, 255), (0xFF808080, 0xFF204060, 134), (0x40404040, 0xC0A0B0C0, 77)]


def blend_reference(under, color, cov):
    """Source over in floating point on premultiplied channels, rounded to the nearest byte."""
    u = np.array([(under >> s) & 0xFF for s in (0, 8, 16, 24)], dtype=np.float64)
    c = np.array([(color >> s) & 0xFF for s in (0, 8, 16, 24)], dtype=np.float64)
    a = c[3] / 255.0 * cov / 255.0
    src = np.append(c[:3] * a, a * 255.0)
    result = np.clip(np.round(src + u * (1 - a)), 0, 255).astype(np.int64)
    return int(result[0] | (result[1] << 8) | (result[2] << 16) | (result[3] << 24))


def main():
    out = sys.stdout
    out.write("// Written by make_distance_tables.py (numpy %s, FreeType %s); do not edit.\n\n"
              % (np.__version__, ".".join(map(str, freetype.version()))))
    for index, case in enumerate(CASES):
        name, outline, size, x, y, sx, sy, angle, grid, outside, inside, version = case
        (x0, y0, width, height), to_pixels = place(outline, size, x, y, sx, sy, angle, grid, version)
        band = max(abs(outside), abs(inside))
        values = signed_distances(flatten(outline, to_pixels), width, height)
        values = np.where(np.abs(values) > band, np.sign(values) * 1000, values)
        cov = coverage(values, outside, inside)
        out.write("const int32_t kOutline%d[] = {\n    %s\n};\n" % (
            index, ", ".join("%d, %s, %s, %s, %s" % (s[0], s[1], s[2], s[3] if len(s) > 3 else 0, s[4] if len(s) > 3 else 0)
                             for s in outline) or "0"))
        out.write("const uint8_t kCoverage%d[] = {\n%s\n};\n" % (index, c_bytes(cov)))
    out.write("\nconst NumpyCase kNumpyCases[] = {\n")
    for index, case in enumerate(CASES):
        name, outline, size, x, y, sx, sy, angle, grid, outside, inside, version = case
        (x0, y0, width, height), _ = place(outline, size, x, y, sx, sy, angle, grid, version)
        out.write('    { "%s", kOutline%d, %d, %s, %s, %s, %s, %s, %s, %d, %s, %s, %s, %d, %d, %d, %d, kCoverage%d },\n'
                  % (name, index, len(outline), f(size), f(x), f(y), f(sx), f(sy), f(angle), grid, f(outside), f(inside),
                     "true" if version else "false", x0, y0, width, height, index))
    out.write("};\n\n")

    face = freetype.Face(FONT)
    for index, (char, pixels, outside, inside, floor) in enumerate(FREETYPE_CASES):
        face.set_pixel_sizes(0, pixels)
        face.load_char(char, freetype.FT_LOAD_NO_HINTING | freetype.FT_LOAD_NO_BITMAP)
        face.glyph.render(freetype.FT_RENDER_MODE_SDF)
        bitmap = face.glyph.bitmap
        raw = np.array(bitmap.buffer, dtype=np.float64).reshape(bitmap.rows, bitmap.pitch)[:, :bitmap.width]
        distances = (raw - 128.0) / 128.0 * SPREAD
        cov = coverage(distances, outside, inside)
        out.write("const uint8_t kFreeTypeCoverage%d[] = {\n%s\n};\n" % (index, c_bytes(cov)))
    out.write("\n// Rows run downwards from the image's top; left and top are its first column and the\n"
              "// row above the baseline of its first row, as FreeType gives them.\n")
    out.write("const FreeTypeCase kFreeTypeCases[] = {\n")
    for index, (char, pixels, outside, inside, floor) in enumerate(FREETYPE_CASES):
        face.set_pixel_sizes(0, pixels)
        face.load_char(char, freetype.FT_LOAD_NO_HINTING | freetype.FT_LOAD_NO_BITMAP)
        face.glyph.render(freetype.FT_RENDER_MODE_SDF)
        bitmap = face.glyph.bitmap
        out.write("    { %d, %d, %s, %s, %d, %d, %d, %d, kFreeTypeCoverage%d, %s },\n"
                  % (ord(char), pixels, f(outside), f(inside), face.glyph.bitmap_left, face.glyph.bitmap_top,
                     bitmap.width, bitmap.rows, index, f(floor)))
    out.write("};\n")

    out.write("\nconst HashCase kHashCases[] = {\n")
    for data in HASH_INPUTS:
        out.write('    { "%s", %d, 0x%08Xu },\n' % ("".join("\\x%02x" % b for b in data), len(data), super_fast_hash(data)))
    out.write("};\n")
    out.write("\nconst BlendCase kBlendCases[] = {\n")
    for under, color, cov in BLENDS:
        out.write("    { 0x%08Xu, 0x%08Xu, %d, 0x%08Xu },\n" % (under, color, cov, blend_reference(under, color, cov)))
    out.write("};\n")


if __name__ == "__main__":
    main()
