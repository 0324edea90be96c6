#!/usr/bin/env python3
"""Writes the expected SoundMixer spectra of a fixed capture, computed with numpy's FFT.

    make_spectrum_reference.py [OUTPUT]   (default: spectrum_reference.txt beside this script)

The capture: 512 left samples of round(8000 sin(2 pi 1000 n / 44100)) and 512 right samples of
round(5000 cos(2 pi 3000 n / 44100) + 2000 sin(2 pi 500 n / 44100)). Each line is a mode (FFT or
waveform), a stretch factor, then 512 values: max(0, ln |Re X[k]|) / 4 of the 2048-point
transform of the samples / 32768 padded with zeros (FFT mode), or the samples / 32768
(waveform), at the indexes the stretch factor chooses.
"""
import math
import os
import sys

import numpy


def capture():
    left = [round(8000 * math.sin(2 * math.pi * 1000 * n / 44100)) for n in range(512)]
    right = [round(5000 * math.cos(2 * math.pi * 3000 * n / 44100) + 2000 * math.sin(2 * math.pi * 500 * n / 44100))
             for n in range(512)]
    return left, right


def index_of(l, stretch):
    if stretch == 0:
        return 2 * l
    if stretch == 1:
        return l
    return l // (stretch - 1)


def values(fft, stretch):
    out = []
    for channel in capture():
        samples = numpy.array(channel, dtype=numpy.float64) / 32768.0
        if fft:
            spectrum = numpy.fft.fft(numpy.concatenate([samples, numpy.zeros(1536)]))
            for l in range(256):
                real = abs(spectrum[index_of(l, stretch)].real)
                out.append(max(0.0, math.log(real)) / 4 if real > 0 else 0.0)
        else:
            for l in range(256):
                k = index_of(l, stretch)
                out.append(samples[k] if k < 512 else 0.0)
    return out


def main():
    if len(sys.argv) > 2 or (len(sys.argv) == 2 and sys.argv[1] in ("-h", "--help")):
        print(__doc__.strip())
        return 0
    path = sys.argv[1] if len(sys.argv) == 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                "spectrum_reference.txt")
    with open(path, "w") as f:
        for fft, stretch in ((True, 0), (True, 1), (True, 3), (False, 0), (False, 2)):
            f.write("%d %d %s\n" % (fft, stretch, " ".join("%.9g" % v for v in values(fft, stretch))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
