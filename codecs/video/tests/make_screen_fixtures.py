#!/usr/bin/env python3
"""Makes the screen video test streams with ffmpeg's encoders and its decoding of them.

    python3 make_screen_fixtures.py [folder]

For each stream of STREAMS it writes NAME.frames (each frame as a 32-bit little-endian length and
the video message: the frame type and codec byte, then ffmpeg's packet) and NAME.bgr.z (ffmpeg's
decoding as 24-bit B, G, R rows from the top, every frame after the other, zlib-compressed), and
lists the streams in screen_streams.txt: name, codec id, width, height, frames. The first frames
of the streams in PICTURE_FILES are also written alone (NAME.N.picture).
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

# stream, frames written alone (the frame's message without its length, for test movies that
# embed them)
PICTURE_FILES = {"screen1_grid": 2}

# name, ffmpeg encoder, codec id, width, height, frames, encoder options
STREAMS = [
    ("screen1_grid", "flashsv", 3, 100, 50, 4, ["-g", "3"]),
    ("screen1_wide", "flashsv", 3, 200, 130, 3, ["-g", "2"]),
    ("screen2_grid", "flashsv2", 6, 100, 50, 4, ["-g", "3"]),
    ("screen2_large", "flashsv2", 6, 180, 120, 5, ["-g", "5"]),
]


def run(args):
    subprocess.run(["ffmpeg", "-v", "error", "-y"] + args, check=True)


def make(folder, name, encoder, codec, width, height, frames, options):
    with tempfile.TemporaryDirectory() as work:
        packed = os.path.join(work, "stream.avi")
        run(["-f", "lavfi", "-i", f"testsrc2=size={width}x{height}:rate=25", "-frames:v", str(frames),
             "-pix_fmt", "bgr24", "-c:v", encoder] + options + [packed])
        raw = os.path.join(work, "stream.bin")
        run(["-i", packed, "-c", "copy", "-f", "rawvideo", raw])
        listing = subprocess.run(["ffmpeg", "-v", "error", "-i", packed, "-c", "copy", "-f", "framecrc", "-"],
                                 check=True, capture_output=True, text=True).stdout
        packets = []
        for line in listing.splitlines():
            if not line or line.startswith("#"):
                continue
            fields = [field.strip() for field in line.split(",")]
            # ffmpeg lists a packet's flags only when they are not the key flag alone.
            flags = [int(field[2:], 16) for field in fields if field.startswith("F=")]
            key = not flags or bool(flags[0] & 1)
            packets.append((int(fields[4]), key))
        decoded = os.path.join(work, "decoded.bgr")
        run(["-c:v", encoder, "-i", packed, "-f", "rawvideo", "-pix_fmt", "bgr24", decoded])
        data = open(raw, "rb").read()
        assert sum(size for size, _ in packets) == len(data), name
        with open(os.path.join(folder, name + ".frames"), "wb") as out:
            offset = 0
            for index, (size, key) in enumerate(packets):
                first = (0x10 if key else 0x20) | codec
                out.write(struct.pack("<IB", size + 1, first) + data[offset:offset + size])
                if index < PICTURE_FILES.get(name, 0):
                    with open(os.path.join(folder, f"{name}.{index}.picture"), "wb") as picture:
                        picture.write(bytes([first]) + data[offset:offset + size])
                offset += size
        with open(os.path.join(folder, name + ".bgr.z"), "wb") as out:
            out.write(zlib.compress(open(decoded, "rb").read(), 9))
        return len(packets)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
    os.makedirs(folder, exist_ok=True)
    lines = []
    for name, encoder, codec, width, height, frames, options in STREAMS:
        count = make(folder, name, encoder, codec, width, height, frames, options)
        lines.append(f"{name} {codec} {width} {height} {count}\n")
    with open(os.path.join(folder, "screen_streams.txt"), "w") as out:
        out.writelines(lines)


if __name__ == "__main__":
    main()
