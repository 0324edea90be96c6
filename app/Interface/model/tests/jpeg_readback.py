"""Reads a JPEG file back with Pillow and with djpeg and measures each against its source.

Usage: jpeg_readback.py SOURCE.ppm FILE.jpg [SOURCE.ppm FILE.jpg ...]
Prints, for each pair in turn, one line per decoder: its name, the decoded width and height, and the peak
signal-to-noise ratio of the decoded RGB samples against the source's, in decibels (99 when
they are equal).
"""
import io
import math
import subprocess
import sys

from PIL import Image, ImageChops, ImageStat


def psnr(source, decoded):
    if source.size != decoded.size:
        return 0.0
    squares = sum(ImageStat.Stat(ImageChops.difference(source, decoded)).sum2)
    if squares == 0:
        return 99.0
    count = source.width * source.height * 3
    return 10 * math.log10(255.0 * 255.0 * count / squares)


for source_path, file_path in zip(sys.argv[1::2], sys.argv[2::2]):
    source = Image.open(source_path).convert("RGB")
    pillow = Image.open(file_path)
    pillow.load()
    decoded = subprocess.run(["/usr/bin/djpeg", "-pnm", file_path], check=True, capture_output=True).stdout
    djpeg = Image.open(io.BytesIO(decoded))
    for name, image in (("pillow", pillow), ("djpeg", djpeg)):
        print(name, image.width, image.height, "%.2f" % psnr(source, image.convert("RGB")))
