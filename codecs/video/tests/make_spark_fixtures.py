#!/usr/bin/env python3
"""Makes the Sorenson Spark test streams with ffmpeg's encoder and its decoding of them.

    python3 make_spark_fixtures.py [folder]

For each stream of STREAMS it writes NAME.frames (each coded picture as a 32-bit little-endian
length and its bytes) and NAME.yuv.z (ffmpeg's decoding, planar 4:2:0 with chroma of
ceil(width / 2) x ceil(height / 2), every picture after the other, zlib-compressed), and lists
the streams in spark_streams.txt: name, width, height, pictures. The first pictures of the streams
in PICTURE_FILES are also written alone (NAME.N.picture), for test movies that embed them. ffmpeg decodes with its integer
inverse transform, the one this decoder uses, and without its deblocking filter, which it applies
inside the prediction loop where this decoder filters only the pictures it shows.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

# name, width, height, pictures, encoder options
STREAMS = [
    ("qcif_ip", 176, 144, 8, ["-g", "4", "-q:v", "5"]),
    ("qvga_intra", 320, 240, 2, ["-g", "1", "-q:v", "8"]),
    ("odd_small", 33, 17, 6, ["-g", "3", "-q:v", "4"]),
    ("wide_custom", 300, 20, 5, ["-g", "5", "-q:v", "6"]),
    ("four_vectors", 96, 64, 8, ["-g", "8", "-q:v", "3", "-flags", "+mv4"]),
    ("fine_quant", 64, 48, 4, ["-g", "2", "-q:v", "1"]),
    ("coarse_quant", 64, 48, 4, ["-g", "4", "-q:v", "31"]),
]

# stream, pictures written alone
PICTURE_FILES = {"qcif_ip": 3}



def spark_encoder():
    """ffmpeg's name for its Sorenson Spark encoder, found in its list of encoders."""
    listing = subprocess.run(["ffmpeg", "-hide_banner", "-encoders"], check=True, capture_output=True, text=True).stdout
    for line in listing.splitlines():
        if "Sorenson" in line:
            return line.split()[1]
    sys.exit("ffmpeg has no Sorenson Spark encoder")


def run(args):
    subprocess.run(["ffmpeg", "-v", "error", "-y"] + args, check=True)


def make(folder, name, width, height, pictures, options):
    with tempfile.TemporaryDirectory() as work:
        packed = os.path.join(work, "stream.nut")
        # The test source has even sizes only: odd sizes are scaled from the next even one.
        source = f"testsrc2=size={width + width % 2}x{height + height % 2}:rate=25"
        run(["-f", "lavfi", "-i", source, "-vf", f"scale={width}:{height}", "-frames:v", str(pictures),
             "-c:v", spark_encoder(), "-threads", "1"] + options + [packed])
        raw = os.path.join(work, "stream.bin")
        run(["-i", packed, "-c", "copy", "-f", "rawvideo", raw])
        listing = subprocess.run(["ffmpeg", "-v", "error", "-i", packed, "-c", "copy", "-f", "framecrc", "-"],
                                 check=True, capture_output=True, text=True).stdout
        sizes = [int(line.split(",")[4]) for line in listing.splitlines() if line and not line.startswith("#")]
        decoded = os.path.join(work, "decoded.yuv")
        run(["-idct", "int", "-skip_loop_filter", "all", "-i", packed, "-f", "rawvideo", "-pix_fmt", "yuv420p", decoded])
        data = open(raw, "rb").read()
        assert sum(sizes) == len(data), name
        with open(os.path.join(folder, name + ".frames"), "wb") as out:
            offset = 0
            for index, size in enumerate(sizes):
                out.write(struct.pack("<I", size) + data[offset:offset + size])
                if index < PICTURE_FILES.get(name, 0):
                    with open(os.path.join(folder, f"{name}.{index}.picture"), "wb") as picture:
                        picture.write(data[offset:offset + size])
                offset += size
        with open(os.path.join(folder, name + ".yuv.z"), "wb") as out:
            out.write(zlib.compress(open(decoded, "rb").read(), 9))
        return len(sizes)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
    os.makedirs(folder, exist_ok=True)
    lines = []
    for name, width, height, pictures, options in STREAMS:
        count = make(folder, name, width, height, pictures, options)
        lines.append(f"{name} {width} {height} {count}\n")
    with open(os.path.join(folder, "spark_streams.txt"), "w") as out:
        out.writelines(lines)


if __name__ == "__main__":
    main()
