#!/usr/bin/env python3
"""Writes the seeds of player_stream_sound_fuzzer (StreamSoundFuzzer.cpp says their layout).

    make_stream_sound_seeds.py [OUTPUT_FOLDER]    default: stream_sound_seeds beside this script

MP3 streams: two tones from sox encoded by ffmpeg at 11.025, 22.05 and 44.1 kHz, in blocks of the
MP3 frames that start before the block's frame ends (the latency included), each block's seek value
the frame's start less its first MP3 frame's (negative after the first block), a block of no
samples where no MP3 frame starts; one with a jump and an event sound, one with late ticks; and
16-bit and 8-bit uncompressed streams of the same tones.
"""
import os
import struct
import subprocess
import sys
import tempfile


def run(*args):
    # sox dithers with random noise unless told to repeat itself (-R): the seeds are the same on
    # every build, so a fuzz run with a fixed seed repeats.
    if args[0] == "sox":
        args = ("sox", "-R") + args[1:]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def tone(folder, rate, channels, seconds):
    wav = os.path.join(folder, "tone_%d_%d.wav" % (rate, channels))
    run("sox", "-n", "-r", str(rate), "-c", str(channels), wav, "synth", str(seconds), "sine", "440", "sine", "1250",
        "gain", "-6")
    return wav


def mp3_frames(data):
    """Offsets and lengths of the MPEG audio frames of data (layer III, no free format)."""
    bitrates = {
        3: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
        2: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
    }
    rates = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}
    frames, at = [], 0
    while at + 4 <= len(data):
        b = data[at:at + 4]
        if b[0] != 0xFF or (b[1] & 0xE0) != 0xE0:
            at += 1
            continue
        version = (b[1] >> 3) & 3
        bitrate = bitrates[3 if version == 3 else 2][b[2] >> 4] * 1000
        rate = rates[version][(b[2] >> 2) & 3]
        padding = (b[2] >> 1) & 1
        samples = 1152 if version == 3 else 576
        length = samples // 8 * bitrate // rate + padding
        frames.append((at, length, samples, rate, 1 if (b[3] >> 6) == 3 else 2))
        at += length
    return frames


def seed(format_byte, latency, frame_rate, control, jump, records, sound):
    head = struct.pack("<BHBBBB", format_byte, latency, frame_rate - 1, control, jump, len(records))
    body = b"".join(struct.pack("<HHh", *r) for r in records)
    return head + body + sound


def mp3_seed(folder, rate, channels, frame_rate, latency, control, jump):
    wav = tone(folder, rate, channels, 0.6)
    mp3 = os.path.join(folder, "tone.mp3")
    run("ffmpeg", "-y", "-v", "error", "-i", wav, "-c:a", "libmp3lame", "-b:a", "32k", "-write_xing", "0",
        "-id3v2_version", "0", mp3)
    with open(mp3, "rb") as f:
        data = f.read()
    frames = mp3_frames(data)
    per_mp3 = frames[0][2]
    per_movie = rate / frame_rate
    records, sound, following = [], b"", 0
    movie_frames = int(len(frames) * per_mp3 / per_movie) + 1
    for f in range(min(movie_frames, 64)):
        first = following
        while following < len(frames) and following * per_mp3 < (f + 1) * per_movie + latency:
            following += 1
        seek = round(f * per_movie + latency) - first * per_mp3
        chunk = b"".join(data[o:o + n] for o, n, _, _, _ in frames[first:following])
        records.append((len(chunk), (following - first) * per_mp3, max(-32768, min(32767, seek))))
        sound += chunk
    rate_code = {11025: 1, 22050: 2, 44100: 3}[rate]
    format_byte = 2 << 4 | rate_code << 2 | 2 | (1 if channels == 2 else 0)
    return seed(format_byte, latency, frame_rate, control, jump, records, sound)


def pcm_seed(folder, rate, channels, frame_rate, sixteen):
    wav = tone(folder, rate, channels, 0.3)
    raw = os.path.join(folder, "tone.raw")
    bits = ["-b", "16", "-e", "signed"] if sixteen else ["-b", "8", "-e", "unsigned"]
    run("sox", wav, "-t", "raw", *bits, "-L", raw)
    with open(raw, "rb") as f:
        data = f.read()
    frame_bytes = channels * (2 if sixteen else 1)
    per_block = rate // frame_rate * frame_bytes
    records = [(per_block, 0, 0) for _ in range(min(len(data) // per_block, 64))]
    rate_code = {11025: 1, 22050: 2, 44100: 3}[rate]
    format_byte = 3 << 4 | rate_code << 2 | (2 if sixteen else 0) | (1 if channels == 2 else 0)
    return seed(format_byte, 0, frame_rate, 0, 0, records, data[:per_block * len(records)])


def main():
    if len(sys.argv) > 2 or (len(sys.argv) == 2 and sys.argv[1] in ("-h", "--help")):
        print(__doc__.strip())
        return 0 if len(sys.argv) == 2 else 2
    out = sys.argv[1] if len(sys.argv) == 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                               "stream_sound_seeds")
    os.makedirs(out, exist_ok=True)
    seeds = {}
    with tempfile.TemporaryDirectory() as folder:
        seeds["mp3_22050_mono"] = mp3_seed(folder, 22050, 1, 25, 0, 0, 0)
        seeds["mp3_44100_stereo_latency"] = mp3_seed(folder, 44100, 2, 24, 1105, 0, 0)
        seeds["mp3_11025_stereo_jump_event"] = mp3_seed(folder, 11025, 2, 12, 529, 1 | 2, 3)
        seeds["mp3_22050_late_ticks"] = mp3_seed(folder, 22050, 1, 30, 576, 4, 0)
        seeds["pcm16_11025_stereo"] = pcm_seed(folder, 11025, 2, 25, True)
        seeds["pcm8_11025_mono"] = pcm_seed(folder, 11025, 1, 20, False)
    for name, data in seeds.items():
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
