#!/usr/bin/env python3
"""Writes the YUV frames of the conversion tests and ffmpeg's RGB for them.

frame_<range>.yuv is a planar 4:2:0 frame (WIDTH x HEIGHT luma, then the U and V planes at half
width and half height). The full-range frame sweeps every sample value; the limited-range frame
keeps its samples within 16-235 (luma) and 16-240 (chroma), since ffmpeg's converter wraps
around instead of clamping for some samples outside those (a value past 511 before the clamp).
Both reach colours outside 0-255 that must clamp. For each colour matrix and range, ffmpeg
converts the frame with its chroma repeated over each 2x2 block (as 4:4:4, so that no chroma
filter of ffmpeg's choosing takes part) into bgra; the results are <matrix>_<range>.bgra.
Run from this folder: python3 make_yuv_reference.py
"""
import subprocess

WIDTH, HEIGHT = 32, 18
MATRICES = ("bt601", "bt709", "smpte240m")
RANGES = ("full", "limited")


def samples(count, seed):
    state = seed
    out = bytearray()
    for i in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((state >> 16) & 0xFF)
    # The first samples are the extremes of every range, so the clamps are reached.
    for i, value in enumerate((0, 255, 16, 235, 240, 128, 1, 254)):
        if i < count:
            out[i] = value
    return out


def frame(rng):
    cw, ch = (WIDTH + 1) // 2, (HEIGHT + 1) // 2
    y = samples(WIDTH * HEIGHT, 7)
    u = samples(cw * ch, 11)
    v = samples(cw * ch, 13)
    v[:8] = bytes((255, 0, 240, 16, 128, 0, 255, 200))
    if rng == "limited":
        y = bytearray(16 + value * 219 // 255 for value in y)
        u = bytearray(16 + value * 224 // 255 for value in u)
        v = bytearray(16 + value * 224 // 255 for value in v)
    return y, u, v, cw


def as444(y, u, v, cw):
    def spread(plane):
        return bytes(plane[(row // 2) * cw + x // 2] for row in range(HEIGHT) for x in range(WIDTH))
    return bytes(y) + spread(u) + spread(v)


def main():
    for rng in RANGES:
        y, u, v, cw = frame(rng)
        with open(f"frame_{rng}.yuv", "wb") as f:
            f.write(bytes(y) + bytes(u) + bytes(v))
        source = as444(y, u, v, cw)
        for matrix in MATRICES:
            in_range = "pc" if rng == "full" else "tv"
            command = ["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv444p",
                       "-s", f"{WIDTH}x{HEIGHT}", "-i", "-",
                       "-vf", f"scale=in_color_matrix={matrix}:in_range={in_range}:out_range=pc"
                              ":flags=accurate_rnd+full_chroma_int+bitexact",
                       "-f", "rawvideo", "-pix_fmt", "bgra", f"{matrix}_{rng}.bgra"]
            subprocess.run(command, input=source, check=True)


if __name__ == "__main__":
    main()
