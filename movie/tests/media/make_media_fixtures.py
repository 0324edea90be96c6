#!/usr/bin/python3
"""Writes the image and sound files that the media movie tests load, and what the reference
tools say about them.

    make_media_fixtures.py <output folder>

Images come from Pillow (a JPEG XR file from Pillow's bitmap through libjxr's JxrEncApp); MP3
files from ffmpeg, and ffprobe counts their frames. media.txt
lists one file a line: name, kind, width or frame count, height or sample rate.
Without ffmpeg (or JxrEncApp) those lines are left out and their tests skip.
"""
import os
import shutil
import subprocess
import sys

from PIL import Image


def gradient(size, mode):
    width, height = size
    image = Image.new(mode, size)
    pixels = image.load()
    for y in range(height):
        for x in range(width):
            red = x * 255 // max(width - 1, 1)
            green = y * 255 // max(height - 1, 1)
            if mode == "RGBA":
                pixels[x, y] = (red, green, 128, 200)
            else:
                pixels[x, y] = (red, green, 128)
    return image


def write_images(folder, lines):
    images = [
        ("png_100x50.png", "PNG", (100, 50), "RGBA"),
        ("jpeg_64x32.jpg", "JPEG", (64, 32), "RGB"),
        ("gif_40x30.gif", "GIF", (40, 30), "RGB"),
        # Wide enough that half its width in twips needs more than 16 bits.
        ("png_2000x10.png", "PNG", (2000, 10), "RGB"),
    ]
    for name, kind, size, mode in images:
        image = gradient(size, mode)
        if kind == "GIF":
            image = image.convert("P", palette=Image.ADAPTIVE)
        image.save(os.path.join(folder, name), kind)
        lines.append("%s image %d %d" % (name, size[0], size[1]))


def write_jpeg_xr(folder, lines):
    if not shutil.which("JxrEncApp"):
        return
    bitmap = os.path.join(folder, "jxr_48x24.bmp")
    gradient((48, 24), "RGB").save(bitmap, "BMP")
    subprocess.run(["JxrEncApp", "-i", bitmap, "-o", os.path.join(folder, "jxr_48x24.jxr"), "-q", "1"],
                   check=True, stdout=subprocess.DEVNULL)
    os.remove(bitmap)
    lines.append("jxr_48x24.jxr image 48 24")


def probe_frames(path):
    output = subprocess.run(
        ["ffprobe", "-v", "error", "-count_frames", "-select_streams", "a:0",
         "-show_entries", "stream=nb_read_frames,sample_rate", "-of", "csv=p=0", path],
        check=True, capture_output=True, text=True).stdout.strip()
    rate, frames = output.split(",")
    return int(frames), int(rate)


def write_sounds(folder, lines):
    if not shutil.which("ffmpeg") or not shutil.which("ffprobe"):
        return
    sounds = [
        ("sine_44k.mp3", 44100, 1, "64k", 1.0),
        # MPEG-2: 576 samples a frame.
        ("sine_22k.mp3", 22050, 2, "32k", 0.5),
    ]
    for name, rate, channels, bitrate, seconds in sounds:
        path = os.path.join(folder, name)
        # No ID3 tag and no information frame: every frame is sound.
        subprocess.run(
            ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=%g" % seconds,
             "-ar", str(rate), "-ac", str(channels), "-b:a", bitrate, "-id3v2_version", "0",
             "-write_xing", "0", "-bitexact", path],
            check=True)
        frames, probed_rate = probe_frames(path)
        lines.append("%s mp3 %d %d" % (name, frames, probed_rate))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    lines = []
    write_images(folder, lines)
    write_jpeg_xr(folder, lines)
    write_sounds(folder, lines)
    with open(os.path.join(folder, "media.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
