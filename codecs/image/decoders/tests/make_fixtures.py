#!/usr/bin/env python3
"""Makes the decoders' test images and the pixels they must decode to.

PNG files come from Pillow and ImageMagick and are checked with pngcheck; JPEG files come
from cjpeg and ImageMagick, and their expected pixels from djpeg (Pillow's CMYK bytes for
the CMYK file); GIF files come from Pillow, some reshaped so that their colour table is
local or absent, and their expected indexes and colours from Pillow's palette image.

Outputs, beside each image NAME.ext:
  NAME.bgra: width and height (32-bit little-endian), then the premultiplied pixels
             0xAARRGGBB as bytes B, G, R, A, rows top to bottom.
  NAME.idx:  width and height, then one index per pixel, then 256 colours as R, G, B.
Usage: make_fixtures.py OUTPUT_DIR
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

from PIL import Image, PngImagePlugin

OUT = sys.argv[1]
CONVERT = shutil.which("convert-im6.q16", path="/usr/bin") or "/usr/bin/convert"
CONTENT_VERSION = 13  # the decoders' default host


def path(name):
    return os.path.join(OUT, name)


def run(*args, **kw):
    subprocess.run(args, check=True, **kw)


def pattern_rgba(width, height, seed=0):
    """A picture with gradients, edges and every alpha level, so filters and keys matter."""
    img = Image.new("RGBA", (width, height))
    px = img.load()
    for y in range(height):
        for x in range(width):
            r = (x * 255 // max(width - 1, 1) + seed) & 255
            g = (y * 255 // max(height - 1, 1)) & 255
            b = ((x * 7 + y * 13 + seed * 3) * 5) & 255
            a = ((x + y * width) * 37 + seed) & 255
            if (x // 4 + y // 4) % 5 == 0:
                a = 255
            if (x + y) % 11 == 0:
                a = 0
            px[x, y] = (r, g, b, a)
    return img


def write_bgra(name, width, height, pixels):
    with open(path(name), "wb") as f:
        f.write(struct.pack("<II", width, height))
        f.write(bytes(pixels))


# PNG -----------------------------------------------------------------------------------

def png_chunks(data):
    pos = 8
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def scale_sample(value, depth):
    return {1: 255 if value else 0, 2: value * 0x55, 4: value * 0x11}.get(depth, value)


def expected_png(name):
    """The decoder's pixels for a PNG: Pillow's colours, then the colour key, gamma and
    premultiplication of the decoder's own rules."""
    data = open(path(name + ".png"), "rb").read()
    ihdr = data[16:29]
    width, height, depth, colour_type = struct.unpack(">IIBB", ihdr[:10])
    key = None
    gamma = None
    for kind, body in png_chunks(data):
        if kind == b"tRNS" and colour_type == 0:
            v = struct.unpack(">H", body)[0]
            k = body[0] if depth == 16 else scale_sample(v, depth)
            key = (k, k, k)
        elif kind == b"tRNS" and colour_type == 2:
            key = (body[0], body[2], body[4]) if depth == 16 else (body[1], body[3], body[5])
        elif kind == b"gAMA":
            g = struct.unpack(">I", body)[0]
            e = 1.0 / ((g / 100000.0) * 2.2)
            if CONTENT_VERSION > 12 and abs(e - 1.0) < 0.05:
                e = 1.0
            gamma = [int(pow(i / 255.0, e) * 255) for i in range(256)]
    img = Image.open(path(name + ".png"))
    img.load()
    if img.mode == "P":
        rgba = img.convert("RGBA")
    elif img.mode in ("I", "I;16", "I;16B"):
        src = img.load()
        rgba = Image.new("RGBA", img.size)
        dst = rgba.load()
        for y in range(height):
            for x in range(width):
                g = src[x, y] >> 8
                dst[x, y] = (g, g, g, 255)
    elif img.mode == "1":
        rgba = img.convert("L").convert("RGBA")
    else:
        # Without the key Pillow would make transparent: keys are applied below.
        img.info.pop("transparency", None)
        rgba = img.convert("RGBA")
    out = bytearray()
    for (r, g, b, a) in rgba.getdata():
        if key is not None and (r, g, b) == key:
            out += b"\0\0\0\0"
            continue
        if gamma:
            r, g, b = gamma[r], gamma[g], gamma[b]
        if a == 0:
            out += b"\0\0\0\0"
        elif a == 255:
            out += bytes((b, g, r, a))
        else:
            out += bytes(((b * a) >> 8, (g * a) >> 8, (r * a) >> 8, a))
    write_bgra(name + ".bgra", width, height, out)


def make_pngs():
    base = pattern_rgba(37, 23)
    made = []

    def save(img, name, **kw):
        img.save(path(name + ".png"), **kw)
        made.append(name)

    save(base, "rgba8")
    save(base.convert("RGB"), "rgb8")
    save(base.convert("L"), "grey8")
    save(base.convert("LA"), "greyalpha8")
    save(base.convert("1"), "grey1")
    for bits in (1, 2, 4, 8):
        pal = base.convert("RGB").quantize(colors=1 << bits)
        save(pal, "palette%d" % bits, bits=bits)
    # Palette with a tRNS chunk of alpha bytes.
    pal = base.convert("RGB").quantize(colors=16)
    save(pal, "palette_trns", transparency=bytes((i * 17) & 255 for i in range(16)))
    # Colour keys: grey and truecolour.
    rgb = base.convert("RGB")
    save(rgb, "rgb8_key", transparency=rgb.getpixel((3, 3)))
    grey = base.convert("L")
    save(grey, "grey8_key", transparency=grey.getpixel((5, 2)))
    # gAMA: 1/2.2 snaps to no change in current content; 100000 does not.
    for name, value in (("gamma45455", 45455), ("gamma100000", 100000)):
        info = PngImagePlugin.PngInfo()
        info.add(b"gAMA", struct.pack(">I", value))
        save(base, name, pnginfo=info)
    # 16-bit grey from Pillow.
    wide = Image.new("I;16", base.size)
    wide.putdata([((x * 4099 + y * 911) & 0xFFFF) for y in range(base.size[1]) for x in range(base.size[0])])
    save(wide, "grey16")

    # ImageMagick: depths and types Pillow does not write, and Adam7.
    source = path("rgba8.png")

    run(CONVERT, source, "-alpha", "off", "-depth", "16", "PNG48:" + path("rgb16.png"))
    made.append("rgb16")
    run(CONVERT, source, "-depth", "16", "PNG64:" + path("rgba16.png"))
    made.append("rgba16")
    run(CONVERT, source, "-colorspace", "Gray", "-depth", "16", "-define", "png:color-type=4",
        "PNG:" + path("greyalpha16.png"))
    made.append("greyalpha16")
    for bits in (2, 4):
        run(CONVERT, source, "-alpha", "off", "-colorspace", "Gray", "-depth", str(bits), "-define",
            "png:bit-depth=%d" % bits, "-define", "png:color-type=0", "PNG:" + path("grey%d.png" % bits))
        made.append("grey%d" % bits)
    for name, kind in (("rgba8", "PNG"), ("palette4", "PNG8"), ("grey2", "PNG"), ("rgb16", "PNG48")):
        target = name + "_adam7"
        run(CONVERT, path(name + ".png"), "-interlace", "PNG", kind + ":" + path(target + ".png"))
        made.append(target)

    for name in made:
        run("pngcheck", "-q", path(name + ".png"), stdout=subprocess.DEVNULL)
        expected_png(name)
    return made


# JPEG ----------------------------------------------------------------------------------

def read_pnm(data):
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    # One whitespace byte ends the header; the samples may begin with any byte.
    return fields[0], int(fields[1]), int(fields[2]), data[pos + 1:]


def expected_from_djpeg(name, scale=None, output=None):
    options = ["-scale", scale] if scale else []
    data = subprocess.run(["djpeg", "-pnm", *options, path(name + ".jpg")], check=True, capture_output=True).stdout
    kind, width, height, samples = read_pnm(data)
    out = bytearray()
    if kind == b"P5":
        for g in samples[:width * height]:
            out += bytes((g, g, g, 255))
    else:
        for i in range(width * height):
            r, g, b = samples[3 * i:3 * i + 3]
            out += bytes((b, g, r, 255))
    write_bgra((output or name) + ".bgra", width, height, out)


def make_jpegs():
    base = pattern_rgba(83, 61, seed=9).convert("RGB")
    # Smooth shapes with edges, closer to photographs than the PNG pattern.
    px = base.load()
    for y in range(61):
        for x in range(83):
            if (x - 40) ** 2 + (y - 30) ** 2 < 400:
                px[x, y] = (200, 40 + x, 90)
    base.save(path("source.ppm"))
    made = []
    variants = {
        "baseline": ["-quality", "85"],
        "progressive": ["-quality", "80", "-progressive"],
        "greyscale": ["-grayscale"],
        "restart": ["-restart", "1", "-sample", "1x1"],
        "arithmetic": ["-arithmetic"],
    }
    for name, options in variants.items():
        with open(path(name + ".jpg"), "wb") as f:
            run("cjpeg", *options, path("source.ppm"), stdout=f)
        expected_from_djpeg(name)
        made.append(name)
    # Reduced decodes, as the bitmap store makes for small copies.
    for divisor in (2, 4, 8):
        expected_from_djpeg("progressive", scale="1/%d" % divisor, output="progressive_%d" % divisor)
    run(CONVERT, path("source.ppm"), "-quality", "90", path("magick.jpg"))
    expected_from_djpeg("magick")
    made.append("magick")

    # CMYK: the library's CMYK bytes come through Pillow, which undoes the inverted ink
    # values such files store; the decoder combines ink and black its own way.
    run(CONVERT, path("source.ppm"), "-colorspace", "CMYK", path("cmyk.jpg"))
    img = Image.open(path("cmyk.jpg"))
    assert img.mode == "CMYK"
    out = bytearray()
    for c, m, y, k in img.getdata():
        c, m, y, k = 255 - c, 255 - m, 255 - y, 255 - k

        def channel(v):
            return (v * k + ((v * k) >> 8) + 1) >> 8
        out += bytes((channel(y), channel(m), channel(c), 255))
    write_bgra("cmyk.bgra", img.size[0], img.size[1], out)
    made.append("cmyk")

    for name, request in (("baseline", 256), ("greyscale", 384), ("progressive", 1024)):
        expected_deblocked(name, request)

    # A flat image for the deblocking tests.
    Image.new("RGB", (40, 24), (120, 130, 140)).save(path("flat.ppm"))
    with open(path("flat.jpg"), "wb") as f:
        run("cjpeg", "-quality", "50", path("flat.ppm"), stdout=f)
    return made


# JPEG deblocking ------------------------------------------------------------------------

def clamp_byte(value):
    return max(0, min(255, value))


def clip_function(threshold):
    n = min(threshold // 4, 127)

    def clip(d):
        m = abs(d)
        if m < n:
            return d
        if m < 2 * n:
            return (1 if d > 0 else -1) * (2 * n - m)
        return 0
    return clip


def filter_segment(x, clip):
    """x holds x[-7] .. x[6]; returns y[-4] .. y[3]."""
    def at(i):
        return x[i + 7]
    equal = sum(1 for i in range(-4, 3) if at(i) == at(i + 1))
    if equal < 6:
        y = [at(i) for i in range(-4, 4)]
        delta = clip((at(-2) - at(1) + 3 * (at(0) - at(-1)) + 4) >> 3)
        y[3] = clamp_byte(at(-1) + delta)
        y[4] = clamp_byte(at(0) - delta)
        return y
    return [(2 * at(i) + at(i - 3) + at(i - 2) + at(i - 1) + at(i + 1) + at(i + 2) + at(i + 3) + 4) >> 3
            for i in range(-4, 4)]


def deblock_plane(samples, width, height, threshold):
    """The padded plane of one component, filtered across block edges in two passes."""
    W = (width + 31) & ~7
    H = (height + 31) & ~7
    plane = [[0] * W for _ in range(H)]
    for y in range(height):
        row = samples[y * width:(y + 1) * width]
        plane[8 + y] = [row[0]] * 8 + row + [row[-1]] * (W - 8 - width)
    for r in range(8):
        plane[r] = list(plane[8])
    for r in range(8 + height, H):
        plane[r] = list(plane[8 + height - 1])
    clip = clip_function(threshold)
    scratch = [[0] * H for _ in range(W)]
    for c in range(8, W - 8 + 1, 8):
        for r in range(0, H - 8):
            out = filter_segment(plane[r][c - 7:c + 7], clip)
            for i in range(8):
                scratch[c - 4 + i][r] = out[i]
    for b in range(8, H - 8 + 1, 8):
        for x in range(0, W - 8):
            out = filter_segment(scratch[x][b - 7:b + 7], clip)
            for i in range(8):
                plane[b - 4 + i][x] = out[i]
    return [plane[8 + y][8 + x] for y in range(height) for x in range(width)]


def expected_deblocked(name, request):
    """The decoder's pixels for a JPEG decoded with a deblocking request and no APP14 segment:
    the library's samples before colour conversion (Pillow's draft decode), filtered and
    converted by the rules of the deblocking filter."""
    img = Image.open(path(name + ".jpg"))
    factor = min((request * 256) >> 8, 65535)
    tables = img.quantization
    luma = (sum(tables[0]) * factor & 0xFFFFFFFF) >> 14
    chroma = ((luma + sum(tables[1])) * factor & 0xFFFFFFFF) >> 14 if 1 in tables else luma
    width, height = img.size
    out = bytearray()
    if img.mode == "L":
        grey = deblock_plane(list(img.getdata()), width, height, luma)
        for g in grey:
            out += bytes((g, g, g, 255))
    else:
        img.draft("YCbCr", img.size)
        assert img.mode == "YCbCr"
        bands = [list(band.getdata()) for band in img.split()]
        y, cb, cr = (deblock_plane(bands[i], width, height, luma if i == 0 else chroma) for i in range(3))
        for yv, cbv, crv in zip(y, cb, cr):
            cbv -= 128
            crv -= 128
            blue = clamp_byte(yv + ((cbv * 116130) >> 16))
            red = clamp_byte(yv + ((crv * 91881) >> 16))
            green = clamp_byte(yv - ((crv * 46802 + cbv * 22554) >> 16))
            out += bytes((blue, green, red, 255))
    write_bgra("%s_deblocked_%d.bgra" % (name, request), width, height, out)


# GIF -----------------------------------------------------------------------------------

def gif_table_size(packed):
    return 3 * (2 << (packed & 7))


def without_global_table(data, local):
    """Moves the global colour table into the first image descriptor (local), or drops it."""
    packed = data[10]
    assert packed & 0x80
    size = gif_table_size(packed)
    table = data[13:13 + size]
    head = bytearray(data[:13])
    head[10] = packed & 0x70  # no global table, keep the colour resolution
    rest = data[13 + size:]
    pos = 0
    while rest[pos] == 0x21:  # extensions before the image
        pos += 2
        while rest[pos]:
            pos += rest[pos] + 1
        pos += 1
    assert rest[pos] == 0x2C
    descriptor = bytearray(rest[pos:pos + 10])
    if local:
        descriptor[9] = (descriptor[9] & 0x40) | 0x80 | (packed & 7)
        return bytes(head) + rest[:pos] + bytes(descriptor) + table + rest[pos + 10:]
    return bytes(head) + rest[:pos] + bytes(descriptor) + rest[pos + 10:]


def write_indexes(name, img, palette_override=None):
    width, height = img.size
    palette = img.getpalette() or []
    palette = (palette + [0] * 768)[:768] if palette_override is None else palette_override
    with open(path(name + ".idx"), "wb") as f:
        f.write(struct.pack("<II", width, height))
        f.write(bytes(img.getdata()))
        f.write(bytes(palette))


def make_gifs():
    base = pattern_rgba(45, 29, seed=3).convert("RGB").quantize(colors=64)
    made = []
    base.save(path("plain.gif"), interlace=False)
    base.save(path("interlaced.gif"), interlace=True)
    base.save(path("transparent.gif"), interlace=False, transparency=5)
    small = pattern_rgba(8, 8, seed=1).convert("RGB").quantize(colors=8)
    small.save(path("tiny.gif"), interlace=False)
    for name in ("plain", "interlaced", "transparent", "tiny"):
        img = Image.open(path(name + ".gif"))
        write_indexes(name, img)
        made.append(name)
    plain = open(path("plain.gif"), "rb").read()
    with open(path("local.gif"), "wb") as f:
        f.write(without_global_table(plain, local=True))
    write_indexes("local", Image.open(path("plain.gif")))
    made.append("local")
    with open(path("notable.gif"), "wb") as f:
        f.write(without_global_table(plain, local=False))
    write_indexes("notable", Image.open(path("plain.gif")), palette_override=[0] * 768)
    made.append("notable")
    return made


def main():
    os.makedirs(OUT, exist_ok=True)
    made = make_pngs() + make_jpegs() + make_gifs()
    with open(path("fixtures.txt"), "w") as f:
        f.write("\n".join(made) + "\n")


main()
