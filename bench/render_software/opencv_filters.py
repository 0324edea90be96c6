#!/usr/bin/python3
"""The peer of BlurShadowBenchmark.cpp: OpenCV on one thread doing the work of a blur or a
drop shadow over a picture of the benchmark's kind (opaque discs of random colours on a
transparent ground, one per 4,000 pixels), the fastest of several rounds, printed as "<milliseconds>" on one line.

    opencv_filters.py blur|shadow <width> <height> <blur> <quality> <rounds>

blur: quality passes of a box filter of the blur's width (odd, edges replicated) over the
four 8-bit channels, both axes. shadow: the alpha plane taken out, the same box passes over
it, moved by a sub-pixel offset (bilinear), turned into a premultiplied black of strength 1
and the object drawn over it (source over), as the drop shadow does.
"""
import sys
import time

import cv2
import numpy as np


def picture(width, height):
    """Opaque discs of random colours on a transparent ground."""
    rng = np.random.default_rng(11)
    out = np.zeros((height, width, 4), dtype=np.uint8)
    for _ in range(width * height // 4000):
        centre = (int(rng.integers(0, width)), int(rng.integers(0, height)))
        colour = tuple(int(c) for c in rng.integers(0, 256, 3)) + (255,)
        cv2.circle(out, centre, int(rng.integers(8, 60)), colour, -1)
    return out


def box_passes(image, blur, quality):
    side = max(1, int(blur)) | 1
    for _ in range(quality):
        image = cv2.blur(image, (side, side), borderType=cv2.BORDER_REPLICATE)
    return image


def shadow(image, blur, quality):
    alpha = box_passes(np.ascontiguousarray(image[:, :, 3]), blur, quality)
    moved = cv2.warpAffine(alpha, np.float32([[1, 0, 2.83], [0, 1, 2.83]]), (alpha.shape[1], alpha.shape[0]),
                           flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_CONSTANT)
    zero = np.zeros_like(moved)
    effect = cv2.merge([zero, zero, zero, moved])
    keep = cv2.merge([255 - image[:, :, 3]] * 4)
    return cv2.add(image, cv2.multiply(effect, keep, scale=1 / 255))


def main():
    kind, width, height, blur, quality, rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(
        sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
    cv2.setNumThreads(1)
    image = picture(width, height)
    work = box_passes if kind == "blur" else shadow
    fastest = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        work(image, blur, quality)
        fastest = min(fastest, time.perf_counter() - start)
    print(f"{fastest * 1000:.4f}")


if __name__ == "__main__":
    main()
