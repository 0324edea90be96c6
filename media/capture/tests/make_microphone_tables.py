#!/usr/bin/python3
"""Writes MicrophoneTables.inc: the synthetic microphone's 1000 Hz tone at amplitude 8192 as
captured at 8000 Hz and 11025 Hz, after the gain (factor 10^(gain/50 - 1) as a 32-bit float, each
sample truncated toward zero and clipped to 16 bits), with each block's activity level (the mean
magnitude against a full scale of 16384, 0 to 100), and the floats a "sampleData" event carries
(sample * 2^-15 as 32-bit floats). Run: /usr/bin/python3 make_microphone_tables.py > MicrophoneTables.inc
"""
import numpy as np

AMPLITUDE = 8192
TONE = 1000
FULL_SCALE = 16384


def tone(rate, count):
    n = np.arange(count, dtype=np.int64)
    phase = 2 * np.pi * TONE * (n % rate) / rate
    # C's lround: halves away from zero.
    raw = AMPLITUDE * np.sin(phase)
    return (np.sign(raw) * np.floor(np.abs(raw) + 0.5)).astype(np.int64)


def gained(samples, gain):
    factor = 0.0 if gain < 0.001 else float(np.float32(10 ** (min(gain, 100) / 50 - 1)))
    t = np.trunc(1.0 * factor * samples.astype(np.float64))
    return np.clip(t, -32768, 32767).astype(np.int64)


def main():
    print("// Made by media/capture/tests/make_microphone_tables.py with numpy; do not edit.")
    print("// Rate, gain, first samples of the first block after the gain, the block's activity level.")
    for rate, block in ((8000, 256), (11025, 512)):
        samples = tone(rate, block)
        for gain in (50, 75, 100, 25, 0.0005):
            out = gained(samples, gain)
            level = min(100, int(np.abs(out).sum() / block * 100 / FULL_SCALE))
            first = ", ".join(str(int(v)) for v in out[:24])
            print(f"{{ {rate}, {gain}, {{ {first} }}, {level} }},")


if __name__ == "__main__":
    main()
