#!/usr/bin/env python3
"""Writes ImageMagickQuality.inc: the PSNR (dB) of ImageMagick's DXT1 writer on the gradient
pictures of TextureCompressionTests.cpp, decoded back by ImageMagick. Run from this folder."""
import math
import os
import subprocess
import tempfile


def gradient(width, height):
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += bytes((x * 255 // max(1, width - 1), y * 255 // max(1, height - 1),
                             (x + y) * 255 // max(1, width + height - 2)))
    return bytes(pixels)


def quality(width, height, folder):
    source = gradient(width, height)
    ppm, dds, back = (os.path.join(folder, name) for name in ("in.ppm", "out.dds", "back.ppm"))
    with open(ppm, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (width, height) + source)
    subprocess.run(["convert", ppm, "-define", "dds:compression=dxt1", "-define", "dds:mipmaps=0", dds], check=True)
    subprocess.run(["convert", dds, back], check=True)
    with open(back, "rb") as f:
        decoded = f.read()[-len(source):]
    error = sum((a - b) ** 2 for a, b in zip(source, decoded)) / len(source)
    return 10 * math.log10(255 * 255 / error)


with tempfile.TemporaryDirectory() as folder:
    rows = []
    for seed in (1, 2, 3):
        width, height = 32 + seed * 8, 24 + seed * 4
        rows.append("    { %d, %d, %.2f }," % (width, height, quality(width, height, folder)))
with open("ImageMagickQuality.inc", "w") as f:
    f.write("// Made by make_quality_table.py: width, height, PSNR of ImageMagick's DXT1 writer.\n")
    f.write("\n".join(rows) + "\n")
