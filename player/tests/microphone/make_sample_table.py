#!/usr/bin/python3
"""Writes MicrophoneSamples.inc: the first 96 floats of the "sampleData" events of the synthetic
microphone at 8 kHz and gain 50 (its 1000 Hz tone at amplitude 8192, each sample / 32768 as a
32-bit float), as the bits of each float. Run:
/usr/bin/python3 make_sample_table.py > MicrophoneSamples.inc
"""
import numpy as np

n = np.arange(96, dtype=np.int64)
raw = 8192 * np.sin(2 * np.pi * 1000 * (n % 8000) / 8000)
samples = (np.sign(raw) * np.floor(np.abs(raw) + 0.5)).astype(np.int64)
floats = (samples / 32768).astype(np.float32)
print("// Made by player/tests/microphone/make_sample_table.py with numpy; do not edit.")
bits = floats.view(np.uint32)
for start in range(0, len(bits), 8):
    print(" ".join(f"0x{int(b):08X}u," for b in bits[start:start + 8]))
