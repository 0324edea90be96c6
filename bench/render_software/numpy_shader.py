#!/usr/bin/python3
"""The peer of ShaderInterpreterBenchmark.cpp: numpy (float32 arrays) evaluating the program
the benchmark runs through the interpreter, over the same sizes, the fastest of several
rounds, printed as "<milliseconds>" on one line.

    numpy_shader.py <width> <height> <rounds>

The program: each output pixel's centre (x + 0.5, y + 0.5) scaled by (0.8, 0.9) samples a
picture of the output's size linearly (edges clamped); red, green and blue times 1.25; the
result stored as bytes, colour limited to alpha.
"""
import sys
import time

import numpy as np


def shade(image, width, height):
    h, w = image.shape[:2]
    xs = (np.arange(width, dtype=np.float32) + np.float32(0.5)) * np.float32(0.8) - np.float32(0.5)
    ys = (np.arange(height, dtype=np.float32) + np.float32(0.5)) * np.float32(0.9) - np.float32(0.5)
    x0 = np.floor(xs)
    y0 = np.floor(ys)
    fx = (xs - x0)[None, :, None]
    fy = (ys - y0)[:, None, None]
    xa = np.clip(x0.astype(np.int32), 0, w - 1)
    xb = np.clip(x0.astype(np.int32) + 1, 0, w - 1)
    ya = np.clip(y0.astype(np.int32), 0, h - 1)[:, None]
    yb = np.clip(y0.astype(np.int32) + 1, 0, h - 1)[:, None]
    top = image[ya, xa] * (1 - fx) + image[ya, xb] * fx
    bottom = image[yb, xa] * (1 - fx) + image[yb, xb] * fx
    out = top * (1 - fy) + bottom * fy
    out[:, :, :3] *= np.float32(1.25)
    out = np.clip(out, 0, 255)
    out[:, :, :3] = np.minimum(out[:, :, :3], out[:, :, 3:4])
    return out.astype(np.uint8)


def main():
    width, height, rounds = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    rng = np.random.default_rng(5)
    image = rng.integers(0, 256, (height, width, 4)).astype(np.float32)
    image[:, :, :3] = np.minimum(image[:, :, :3], image[:, :, 3:4])
    fastest = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        shade(image, width, height)
        fastest = min(fastest, time.perf_counter() - start)
    print(f"{fastest * 1000:.4f}")


if __name__ == "__main__":
    main()
