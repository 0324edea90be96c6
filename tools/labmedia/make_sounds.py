#!/usr/bin/env python3
"""Synthesises the laboratory's library sounds at build time.

The movie sources are the one list of the sounds: every `sound` statement that takes its data
from a `file=NAME.pcm` names the sample count and rate, and a `symbolclass` line binds its id to
a class. For each such sound this script writes NAME.pcm into the output folder: mono signed
16-bit little-endian samples made by the recipe of the class (below), exactly as many as the
statement says. The recipes are seeded by the class name, so every build writes the same bytes.

    make_sounds.py --out FOLDER [--stamp FILE] SOURCE.mvs...
"""

import argparse
import os
import re
import shlex
import sys
import zlib

import numpy as np

RATES = {"5": 5512, "11": 11025, "22": 22050, "44": 44100}


# --- Building blocks. t is the time of each sample in seconds, n the count, rate the rate.

class Voice:
    def __init__(self, name, n, rate):
        self.n = n
        self.rate = rate
        self.t = np.arange(n) / rate
        self.random = np.random.default_rng(zlib.crc32(name.encode()))

    def noise(self):
        return self.random.uniform(-1, 1, self.n)

    def band_noise(self, low, high, tilt=0.0):
        """Noise between two frequencies, made in the frequency domain so that it repeats
        seamlessly over the sound's length (a looped sound has no seam). tilt > 0 darkens it."""
        spectrum = self.random.normal(size=self.n // 2 + 1) + 1j * self.random.normal(size=self.n // 2 + 1)
        freqs = np.fft.rfftfreq(self.n, 1 / self.rate)
        gain = ((freqs >= low) & (freqs <= high)).astype(float)
        gain[1:] /= np.maximum(freqs[1:], 1) ** tilt
        gain[0] = 0
        out = np.fft.irfft(spectrum * gain, self.n)
        return out / (np.max(np.abs(out)) or 1)

    def tone(self, freq, phase=0.0):
        """A sine whose frequency may be an array (a glide)."""
        freq = np.broadcast_to(np.asarray(freq, dtype=float), (self.n,))
        return np.sin(2 * np.pi * np.cumsum(freq) / self.rate + phase)

    def env(self, attack, decay):
        """Rises over attack seconds, then falls exponentially with the time constant decay."""
        rise = np.clip(self.t / max(attack, 1e-6), 0, 1)
        return rise * np.exp(-np.maximum(self.t - attack, 0) / decay)

    def at(self, start, attack, decay):
        """env() starting at start seconds."""
        shifted = self.t - start
        rise = np.clip(shifted / max(attack, 1e-6), 0, 1)
        return np.where(shifted < 0, 0, rise * np.exp(-np.maximum(shifted - attack, 0) / decay))

    def fade_out(self, seconds):
        return np.clip((self.t[-1] - self.t) / seconds, 0, 1)

    def loop_gate(self, rate_hz, depth):
        """A slow periodic swell, whole cycles over the sound so that it loops."""
        cycles = max(1, round(rate_hz * self.n / self.rate))
        return 1 - depth * (0.5 + 0.5 * np.cos(2 * np.pi * cycles * np.arange(self.n) / self.n))


def glass(v, freq, start, decay, partials=(1.0, 2.76, 5.4, 8.93)):
    """A struck glass: inharmonic partials, the higher ones dying sooner."""
    out = np.zeros(v.n)
    for k, ratio in enumerate(partials):
        out += v.tone(freq * ratio, k) * v.at(start, 0.001, decay / (1 + k)) / (1 + k)
    return out


def bubbles(v, count, low, high, size):
    """Rising-pitch blips of air bubbles at random times (kept whole inside the sound)."""
    out = np.zeros(v.n)
    for _ in range(count):
        start = v.random.uniform(0, max(v.t[-1] - size * 2, 0.01))
        freq = v.random.uniform(low, high)
        i0 = int(start * v.rate)
        length = int(size * v.rate)
        if i0 + length > v.n:
            continue
        local = np.arange(length) / v.rate
        glide = freq * (1 + 2.5 * local / size)
        blip = np.sin(2 * np.pi * np.cumsum(glide) / v.rate) * np.exp(-local / (size / 4))
        out[i0:i0 + length] += blip * v.random.uniform(0.4, 1.0)
    return out


def clicks(v, count, spread, decay, start=0.0, brightness=4000):
    """Grains: short noisy ticks at random times in [start, start + spread]."""
    out = np.zeros(v.n)
    grain = v.band_noise(brightness / 4, brightness)
    for _ in range(count):
        at = start + v.random.uniform(0, spread)
        out += grain * v.at(at, 0.0005, decay) * v.random.uniform(0.3, 1.0)
    return out


def notes(v, freqs, step, decay, bright=0.3):
    out = np.zeros(v.n)
    for k, f in enumerate(freqs):
        e = v.at(k * step, 0.005, decay)
        out += (v.tone(f) + bright * v.tone(2 * f) + bright / 3 * v.tone(3 * f)) * e
    return out


# --- One recipe per class: pouring, bubbling, flame, glass, explosion, ticks, pick-ups, notes.

def pouring(v):
    stream = v.band_noise(300, 5000, tilt=0.3) * v.loop_gate(3, 0.35)
    return 0.6 * stream + 0.5 * bubbles(v, int(12 * v.t[-1]) + 2, 500, 1400, 0.03)


def pouring_solid(v):
    return 0.9 * clicks(v, int(90 * v.t[-1]) + 4, v.t[-1] * 0.92, 0.004, brightness=6000) * v.fade_out(0.05)


def splash(v):
    return (0.8 * v.band_noise(200, 6000, tilt=0.4) * v.env(0.01, 0.12) + 0.6 * bubbles(v, 8, 400, 1200, 0.04))


def drip(pitch):
    def make(v):
        glide = pitch * (1 + 1.8 * np.clip(v.t / 0.05, 0, 1))
        return v.tone(glide) * v.env(0.002, 0.03) + 0.3 * v.band_noise(2000, 8000) * v.env(0.001, 0.004)
    return make


def match_light(v):
    scrape = v.band_noise(1500, 9000) * v.env(0.01, 0.05)
    flare = v.band_noise(100, 2500, tilt=0.5) * v.at(0.06, 0.03, 0.15)
    return 0.7 * scrape + 0.8 * flare + 0.3 * clicks(v, 10, v.t[-1] * 0.6, 0.003, 0.05)


def put_down(v):
    thump = v.tone(110 * (1 - 0.4 * np.clip(v.t / 0.08, 0, 1))) * v.env(0.002, 0.04)
    return 0.9 * thump + 0.35 * glass(v, 1900, 0.0, 0.08)


def metal_down(v):
    thump = v.tone(80 * (1 - 0.3 * np.clip(v.t / 0.1, 0, 1))) * v.env(0.002, 0.06)
    clank = glass(v, 620, 0.0, 0.12, partials=(1.0, 2.32, 4.25, 6.63))
    return 0.9 * thump + 0.4 * clank + 0.3 * v.band_noise(800, 6000) * v.env(0.001, 0.01)


def ignition(v):
    whoomp = v.band_noise(40, 1800, tilt=0.6) * v.env(0.04, 0.18)
    body = v.tone(70 + 90 * np.exp(-v.t / 0.1)) * v.env(0.02, 0.12)
    return 0.9 * whoomp + 0.5 * body


def clamp(v):
    return 0.8 * glass(v, 1450, 0.0, 0.06, partials=(1.0, 2.4, 3.9)) + 0.4 * v.band_noise(1000, 8000) * v.env(0.001, 0.005)


def ring(v):
    return 0.6 * glass(v, 1320, 0.0, 0.5, partials=(1.0, 2.0, 3.01, 4.2))


def spark(v):
    out = np.zeros(v.n)
    for k in range(3):
        out += v.band_noise(2500, 10000) * v.at(k * v.t[-1] / 3.2, 0.0005, 0.006)
    return out


def spray_burst(v):
    return v.band_noise(2500, 10000, tilt=0.1) * v.env(0.02, 0.2) * v.fade_out(0.08)


def frost(v):
    crackle = clicks(v, int(70 * v.t[-1]), v.t[-1] * 0.85, 0.003, brightness=9000)
    return 0.6 * crackle + 0.25 * glass(v, 2600, 0.05, 0.3, partials=(1.0, 1.5, 2.7))


def sweep(v):
    centre = 300 + 4000 * np.clip(v.t / v.t[-1], 0, 1)
    hiss = v.band_noise(200, 9000)
    tone = v.tone(centre) * 0.15
    return (0.7 * hiss + tone) * v.env(0.08, 0.2) * v.fade_out(0.1)


def shatter(v):
    """Glass breaking over a short blast: the vessel's end."""
    blast = v.band_noise(30, 3000, tilt=0.7) * v.env(0.003, 0.09)
    shards = np.zeros(v.n)
    for _ in range(14):
        shards += glass(v, v.random.uniform(1800, 5200), v.random.uniform(0.01, v.t[-1] * 0.5), 0.05) * 0.4
    return 0.8 * blast + 0.5 * shards


def flame_loop(v):
    roar = v.band_noise(40, 1500, tilt=0.8) * v.loop_gate(2, 0.25)
    flicker = clicks(v, int(25 * v.t[-1]), v.t[-1] * 0.95, 0.004, brightness=3500)
    return 0.8 * roar + 0.3 * flicker


def blaze_loop(v):
    roar = v.band_noise(25, 2500, tilt=0.6) * v.loop_gate(3, 0.4)
    crackle = clicks(v, int(60 * v.t[-1]), v.t[-1] * 0.95, 0.003, brightness=5000)
    return 0.9 * roar + 0.45 * crackle


def spray_loop(v):
    return 0.8 * v.band_noise(1800, 10000, tilt=0.1) * v.loop_gate(4, 0.15)


def chime(freqs, step, decay):
    def make(v):
        return 0.45 * notes(v, freqs, step, decay) * v.fade_out(0.05)
    return make


def boiling(big):
    def make(v):
        count = int((60 if big else 30) * v.t[-1])
        rumble = v.band_noise(40, 600, tilt=0.5) * (0.5 if big else 0.3)
        return rumble + bubbles(v, count, 250 if big else 450, 900 if big else 1600, 0.05 if big else 0.035)
    return make


def pick_up(freq):
    def make(v):
        glide = freq * (1 + 0.5 * np.clip(v.t / 0.04, 0, 1))
        return v.tone(glide) * v.env(0.003, 0.03) + 0.25 * v.band_noise(2000, 7000) * v.env(0.001, 0.006)
    return make


def rattle(v):
    return 0.8 * clicks(v, 40, v.t[-1] * 0.7, 0.004, brightness=5000) * v.fade_out(0.05)


def slosh(v):
    wave = v.band_noise(150, 2500, tilt=0.5) * v.env(0.04, 0.09)
    return 0.8 * wave + 0.6 * bubbles(v, 6, 350, 900, 0.04)


def wrong(v):
    buzz = np.sign(v.tone(np.where(v.t < v.t[-1] / 2, 330, 247)))
    return 0.25 * buzz * v.env(0.01, 0.5) * v.fade_out(0.04)


def device_click(v):
    return 0.8 * glass(v, 900, 0.0, 0.03, partials=(1.0, 3.1)) + 0.3 * v.band_noise(1500, 8000) * v.env(0.001, 0.004)


RECIPES = {
    "mLeak": pouring, "mSLeak": pouring_solid, "mWater": splash,
    "mDrip": drip(700), "mDrip2": drip(950), "mLight": match_light,
    "mDrop": put_down, "mDropHeater": metal_down, "mIgn": ignition, "mIr": clamp, "mRing": ring,
    "mPreIgn": spark, "mFrz": spray_burst, "mFrzed": frost, "mClear": sweep, "mDelete": shatter,
    "mFlame": flame_loop, "mFlame2": blaze_loop, "mFreeze": spray_loop,
    "mReset": chime([784, 523], 0.12, 0.15), "mAch": chime([523, 659, 784, 1047], 0.09, 0.2),
    "mBoil1": boiling(False), "mBoil2": boiling(True),
    "mNote": chime([880], 0.0, 0.12), "mPickUp": pick_up(600), "mPickUp2": pick_up(820),
    "mPickUpSolid": rattle, "mPickUpLiquid": slosh, "Au_Wrong": wrong, "mDevice": device_click,
}


def synthesise(name, samples, rate):
    v = Voice(name, samples, rate)
    signal = RECIPES[name](v)
    # Every sound starts and ends on silence unless it loops, and peaks at 0.8 of full scale.
    peak = np.max(np.abs(signal)) or 1
    pcm = np.round(signal / peak * 0.8 * 32767).astype("<i2")
    return pcm.tobytes()


# --- The sources.

def sounds_of(paths):
    """(file name, class name, sample count, rate) of every sound read from a .pcm file."""
    statements = []
    classes = {}
    for path in paths:
        with open(path, encoding="utf-8") as source:
            for number, line in enumerate(source, 1):
                words = shlex.split(re.sub(r"(^|\s)#(\s.*|$)", "", line))
                if not words:
                    continue
                options = dict(word.split("=", 1) for word in words[1:] if "=" in word)
                if words[0] == "symbolclass":
                    classes.update(options)
                elif words[0] == "sound" and options.get("file", "").endswith(".pcm"):
                    statements.append((path, number, words[1], options))
    found = []
    for path, number, ident, options in statements:
        name = classes.get(ident)
        where = f"{path}:{number}"
        if name not in RECIPES:
            raise SystemExit(f"{where}: error: sound {ident} has no class with a recipe ({name})")
        if options.get("format") != "uncompressed" or "rate" not in options:
            raise SystemExit(f"{where}: error: a synthesised sound is uncompressed with a rate")
        found.append((options["file"], name, int(options["samples"]), RATES[options["rate"]]))
    return found


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--stamp")
    parser.add_argument("sources", nargs="+")
    args = parser.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    for file_name, name, samples, rate in sounds_of(args.sources):
        with open(os.path.join(args.out, file_name), "wb") as out:
            out.write(synthesise(name, samples, rate))
    if args.stamp:
        with open(args.stamp, "w", encoding="utf-8") as stamp:
            stamp.write("sounds written\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
