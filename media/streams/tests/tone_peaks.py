#!/usr/bin/python3
"""Writes TonePeaks.inc: the frequency of the loudest tone in ffmpeg's decoding of each test
tone converted to 44.1 kHz (NAME.pcm44, made by make_mp4_fixtures.py).

    /usr/bin/python3 tone_peaks.py FIXTURE_FOLDER > TonePeaks.inc

The spectrum is numpy's: 16384 samples of the first channel from 0.1 s on, a Hann window, the
peak bin refined by a parabola through the log magnitudes of it and its neighbours, the same
estimate the test makes of the mixer's output.
"""
import os
import sys

import numpy

FILES = (("stream_aac_48k.qbz", 2), ("stream_aac_16k.qbz", 2), ("stream_mp3_48k.qbz", 1), ("mp3_16k.mov", 1),
         ("mp3_8k.mov", 1))
SIZE = 16384
START = 4410


def peak(samples):
    window = numpy.hanning(SIZE)
    magnitude = numpy.abs(numpy.fft.rfft(samples[START:START + SIZE] * window))
    k = int(numpy.argmax(magnitude[1:-1])) + 1
    a, b, c = numpy.log(magnitude[k - 1:k + 2])
    return (k + 0.5 * (a - c) / (a - 2 * b + c)) * 44100 / SIZE


def main():
    folder = sys.argv[1]
    print("// Made by tone_peaks.py from ffmpeg's decoding of the test tones at 44.1 kHz: file, channels,")
    print("// the loudest frequency in Hz.")
    for name, channels in FILES:
        data = numpy.fromfile(os.path.join(folder, os.path.splitext(name)[0] + ".pcm44"), dtype="<i2")
        print('{ "%s", %d, %.3f },' % (name, channels, peak(data[::channels].astype(numpy.float64))))


if __name__ == "__main__":
    main()
