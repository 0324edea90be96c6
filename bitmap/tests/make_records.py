#!/usr/bin/env python3
"""Makes bitmap character tags of the movie format and the pixels they must read back as.

Each NAME.tag is one whole tag (long header: code << 6 | 63, then a 32-bit length), whose
body starts with the character id. NAME.argb holds the width and height (32-bit
little-endian) and then, per pixel, the 32-bit 0xAARRGGBB value the bitmap's pixel reader
returns. JPEG colours come from djpeg; the alpha plane is merged the way the bitmap store
does it (each colour byte lowered to the alpha). The reduce_* records have sides that halve
evenly, for mip levels decoded straight from the record: reduce_jpeg_alpha_N.argb holds djpeg's
1/N scale with the alpha plane halved by 2 x 2 averages (truncating) N / 2 times and merged.
Usage: make_records.py OUTPUT_DIR
"""
import io
import os
import struct
import subprocess
import sys
import zlib

from PIL import Image

OUT = sys.argv[1]


def path(name):
    return os.path.join(OUT, name)


def tag(code, body):
    return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body


def write(name, code, body, width=None, height=None, argb=None):
    with open(path(name + ".tag"), "wb") as f:
        f.write(tag(code, struct.pack("<H", 7) + body))
    if argb is not None:
        with open(path(name + ".argb"), "wb") as f:
            f.write(struct.pack("<II", width, height))
            f.write(struct.pack("<%dI" % len(argb), *argb))


def padded(length):
    return (length + 3) & ~3


def lossless_indexed(name, with_alpha):
    width, height = 5, 3
    colours = [(200, 10, 20, 128), (5, 250, 60, 255)]
    table = b"".join(bytes(c if with_alpha else c[:3]) for c in colours)
    rows = b""
    indexes = []
    for y in range(height):
        row = [(x + y) % 2 for x in range(width)]
        indexes += row
        rows += bytes(row) + b"\0" * (padded(width) - width)
    body = struct.pack("<BHHB", 3, width, height, len(colours) - 1) + zlib.compress(table + rows)
    argb = []
    for i in indexes:
        r, g, b, a = colours[i]
        argb.append(((a if with_alpha else 255) << 24) | (r << 16) | (g << 8) | b)
    write(name, 36 if with_alpha else 20, body, width, height, argb)


def lossless_32(name, with_alpha, cut_after_first_row=False):
    width, height = 4, 3
    rows = b""
    argb = []
    for y in range(height):
        for x in range(width):
            a = 255 if not with_alpha else (x * 60 + y * 20) & 255
            r, g, b = (x * 50) * a // 255, (y * 90) * a // 255, 77 * a // 255
            rows += bytes((a, r, g, b))
            argb.append((a << 24) | (r << 16) | (g << 8) | b)
    if cut_after_first_row:
        rows = rows[:4 * width]
        argb = argb[:width] + [0] * (width * (height - 1))
    body = struct.pack("<BHH", 5, width, height) + zlib.compress(rows)
    write(name, 36 if with_alpha else 20, body, width, height, argb)


EXPAND = [0, 15, 23, 31, 39, 47, 55, 63, 71, 79, 87, 95, 95, 111, 119, 127, 135, 143, 151, 159, 167, 175, 183,
          191, 199, 207, 215, 223, 223, 239, 247, 255]


def lossless_16(name):
    width, height = 3, 2
    rows = b""
    argb = []
    for y in range(height):
        row = b""
        for x in range(width):
            word = ((x * 9) << 10) | ((y * 13 + 3) << 5) | (x + y * 7)
            row += struct.pack(">H", word)
            argb.append(0xFF000000 | (EXPAND[(word >> 10) & 31] << 16) | (EXPAND[(word >> 5) & 31] << 8)
                        | EXPAND[word & 31])
        rows += row + b"\0" * (padded(2 * width) - 2 * width)
    write(name, 20, struct.pack("<BHH", 4, width, height) + zlib.compress(rows), width, height, argb)


def djpeg_pixels(jpeg):
    data = subprocess.run(["djpeg", "-pnm"], input=jpeg, check=True, capture_output=True).stdout
    img = Image.open(io.BytesIO(data)).convert("RGB")
    return img.size, list(img.getdata())


def make_jpeg(width, height):
    img = Image.new("RGB", (width, height))
    img.putdata([((x * 23) & 255, (y * 41) & 255, ((x ^ y) * 9) & 255) for y in range(height) for x in range(width)])
    buffer = io.BytesIO()
    img.save(buffer, "PPM")
    return subprocess.run(["cjpeg", "-quality", "90"], input=buffer.getvalue(), check=True,
                          capture_output=True).stdout


def jpeg_with_alpha(name, code):
    jpeg = make_jpeg(19, 11)
    (width, height), colours = djpeg_pixels(jpeg)
    alpha = bytes(((i * 29) & 255) for i in range(width * height))
    packed = zlib.compress(alpha)
    if code == 35:
        body = struct.pack("<I", len(jpeg)) + jpeg + packed
    else:
        # The image data ends offset bytes after the offset field: the deblocking value
        # counts inside it.
        body = struct.pack("<Ih", len(jpeg) + 2, 0) + jpeg + packed
    argb = []
    for (r, g, b), a in zip(colours, alpha):
        argb.append((a << 24) | (min(r, a) << 16) | (min(g, a) << 8) | min(b, a))
    write(name, code, body, width, height, argb)
    # The same picture without alpha, for the tag 21 case.
    write(name + "_opaque", 21, jpeg, width, height,
          [0xFF000000 | (r << 16) | (g << 8) | b for (r, g, b) in colours])
    return jpeg


def reduce_records():
    """Records of even sides for the reduced rebuild of mip levels."""
    width, height = 8, 8
    colours = [(200, 10, 20, 128), (5, 250, 60, 255), (90, 90, 90, 40)]
    table = b"".join(bytes(c) for c in colours)
    rows = b""
    argb = []
    for y in range(height):
        row = [(x * 3 + y) % 3 for x in range(width)]
        rows += bytes(row)
        for i in row:
            r, g, b, a = colours[i]
            argb.append((a << 24) | (r << 16) | (g << 8) | b)
    write("reduce_lossless8", 36, struct.pack("<BHHB", 3, width, height, len(colours) - 1) + zlib.compress(table + rows),
          width, height, argb)

    width, height = 8, 4
    rows = b""
    argb = []
    for y in range(height):
        for x in range(width):
            word = ((x * 4) << 10) | ((y * 8 + 1) << 5) | ((x * y) & 31)
            rows += struct.pack(">H", word)
            argb.append(0xFF000000 | (EXPAND[(word >> 10) & 31] << 16) | (EXPAND[(word >> 5) & 31] << 8)
                        | EXPAND[word & 31])
    write("reduce_lossless16", 20, struct.pack("<BHH", 4, width, height) + zlib.compress(rows), width, height, argb)

    width, height = 16, 8
    rows = b""
    argb = []
    for y in range(height):
        for x in range(width):
            a = (x * 37 + y * 23) & 255
            r, g, b = (x * 16) * a // 255, (y * 31) * a // 255, ((x ^ y) * 13) * a // 255
            rows += bytes((a, r, g, b))
            argb.append((a << 24) | (r << 16) | (g << 8) | b)
    write("reduce_lossless32", 36, struct.pack("<BHH", 5, width, height) + zlib.compress(rows), width, height, argb)

    jpeg = make_jpeg(32, 16)
    (width, height), colours = djpeg_pixels(jpeg)
    alpha = [(x * 7 + y * 19) & 255 for y in range(height) for x in range(width)]
    body = struct.pack("<I", len(jpeg)) + jpeg + zlib.compress(bytes(alpha))
    write("reduce_jpeg_alpha", 35, body, width, height,
          [(a << 24) | (min(r, a) << 16) | (min(g, a) << 8) | min(b, a) for (r, g, b), a in zip(colours, alpha)])
    for factor in (2, 4, 8):
        data = subprocess.run(["djpeg", "-scale", "1/%d" % factor, "-pnm"], input=jpeg, check=True,
                              capture_output=True).stdout
        img = Image.open(io.BytesIO(data)).convert("RGB")
        plane, side_x, side_y, step = alpha, width, height, 1
        while step < factor:
            plane = [(plane[(2 * y) * side_x + 2 * x] + plane[(2 * y) * side_x + 2 * x + 1]
                      + plane[(2 * y + 1) * side_x + 2 * x] + plane[(2 * y + 1) * side_x + 2 * x + 1]) >> 2
                     for y in range(side_y // 2) for x in range(side_x // 2)]
            side_x, side_y, step = side_x // 2, side_y // 2, step * 2
        assert img.size == (side_x, side_y)
        with open(path("reduce_jpeg_alpha_%d.argb" % factor), "wb") as f:
            f.write(struct.pack("<II", side_x, side_y))
            pixels = [(a << 24) | (min(r, a) << 16) | (min(g, a) << 8) | min(b, a)
                      for (r, g, b), a in zip(img.getdata(), plane)]
            f.write(struct.pack("<%dI" % len(pixels), *pixels))


def split_tables(jpeg):
    """The tables of a JPEG (start, DQT and DHT segments, end) and the image without them."""
    tables = bytearray(jpeg[:2])
    image = bytearray(jpeg[:2])
    pos = 2
    while pos + 4 <= len(jpeg):
        marker = jpeg[pos + 1]
        if marker == 0xDA:
            image += jpeg[pos:]
            break
        length = struct.unpack(">H", jpeg[pos + 2:pos + 4])[0]
        segment = jpeg[pos:pos + 2 + length]
        if marker in (0xDB, 0xC4):
            tables += segment
        else:
            image += segment
        pos += 2 + length
    tables += b"\xff\xd9"
    return bytes(tables), bytes(image)


def main():
    os.makedirs(OUT, exist_ok=True)
    lossless_indexed("lossless8", with_alpha=False)
    lossless_indexed("lossless8_alpha", with_alpha=True)
    lossless_32("lossless32", with_alpha=False)
    lossless_32("lossless32_alpha", with_alpha=True)
    lossless_32("lossless32_cut", with_alpha=True, cut_after_first_row=True)
    lossless_16("lossless16")
    jpeg = jpeg_with_alpha("jpeg_alpha", 35)
    jpeg_with_alpha("jpeg_deblock", 90)
    reduce_records()

    # Shared tables: the movie's tables stream, and a tag 6 image that relies on them.
    tables, image = split_tables(jpeg)
    with open(path("jpeg_tables.bin"), "wb") as f:
        f.write(tables)
    (width, height), colours = djpeg_pixels(jpeg)
    write("jpeg_shared", 6, image, width, height, [0xFF000000 | (r << 16) | (g << 8) | b for (r, g, b) in colours])

    # PNG in tag 21, GIF in tag 35 (its alpha data ignored).
    png = Image.new("RGBA", (6, 4))
    png.putdata([(x * 40, y * 60, 100, 255 if x < 3 else 0) for y in range(4) for x in range(6)])
    buffer = io.BytesIO()
    png.save(buffer, "PNG")
    write("png", 21, buffer.getvalue(), 6, 4,
          [0xFF000000 | (x * 40 << 16) | (y * 60 << 8) | 100 if x < 3 else 0 for y in range(4) for x in range(6)])
    gif = Image.new("P", (3, 2))
    gif.putpalette([10, 20, 30, 40, 50, 60] + [0] * 762)
    gif.putdata([0, 1, 0, 1, 1, 0])
    buffer = io.BytesIO()
    gif.save(buffer, "GIF")
    data = buffer.getvalue()
    colours = {0: 0xFF0A141E, 1: 0xFF28323C}
    write("gif_alpha", 35, struct.pack("<I", len(data)) + data + zlib.compress(b"\x10" * 6), 3, 2,
          [colours[i] for i in (0, 1, 0, 1, 1, 0)])


main()
