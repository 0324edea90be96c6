#!/usr/bin/env python3
"""Makes the sound decoders' test sounds and their references from sox, ffmpeg and speexenc.

    make_fixtures.py OUTPUT_FOLDER

G.711: every 16-bit sample through sox's A-law and mu-law encoders, every code through its
decoders. ADPCM: random code streams of each code size, mono and stereo, decoded by ffmpeg
(carried to it in a stream file, the container ffmpeg reads this ADPCM from). MP3: tones encoded
by ffmpeg at three rates, mono and stereo, some with ID3 tags, and speech from espeak-ng beside
pink noise at a variable bitrate, decoded by ffmpeg to 16-bit samples. Speex: a tone through speexenc (wideband), its packets taken out of the Ogg pages, and
speexdec's decoding. Rate conversion: two-tone sounds at rates the mixer has no code for (and
one it has), mono and stereo, with sox's linear-phase conversion of each to 44.1 kHz. Nellymoser: two tones at 16 kHz through ffmpeg's encoder, its packets taken
out of the stream file's tags, and ffmpeg's decoding of them as 32-bit floats. Writes fixtures.txt last, so that an interrupted run is made again.
"""
import math
import os
import random
import struct
import subprocess
import sys


def run(*args):
    # sox dithers what it writes with random noise unless told to repeat itself (-R): every build
    # must make the same fixtures, or a test's margin would depend on the build.
    if args[0] == "sox":
        args = ("sox", "-R") + args[1:]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def sox_raw(encoding, bits):
    return ["-t", "raw", "-e", encoding, "-b", str(bits), "-c", "1", "-r", "8000"]


def make_g711(out):
    samples = os.path.join(out, "g711_samples.s16")
    with open(samples, "wb") as f:
        f.write(struct.pack("<65536h", *range(-32768, 32768)))
    codes = os.path.join(out, "g711_codes.u8")
    with open(codes, "wb") as f:
        f.write(bytes(range(256)))
    for name, encoding in (("alaw", "a-law"), ("mulaw", "mu-law")):
        run("sox", "-D", *sox_raw("signed", 16), samples, *sox_raw(encoding, 8), os.path.join(out, "g711_%s_encoded.u8" % name))
        run("sox", "-D", *sox_raw(encoding, 8), codes, *sox_raw("signed", 16), os.path.join(out, "g711_%s_decoded.s16" % name))


class BitWriter:
    def __init__(self):
        self.bits = []

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def data(self):
        bits = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


def adpcm_stream(rng, code_bits, channels, frames):
    """A stream of the movie format's ADPCM: code size, then a header every 4096 frames."""
    w = BitWriter()
    w.put(code_bits - 2, 2)
    for frame in range(frames):
        if frame % 4096 == 0:
            for _ in range(channels):
                w.put(rng.randrange(-20000, 20000) & 0xFFFF, 16)
                w.put(rng.randrange(0, 89), 6)
        else:
            for _ in range(channels):
                w.put(rng.randrange(0, 1 << code_bits), code_bits)
    return w.data()


# The signature ffmpeg recognises a stream file by.
STREAM_SIGNATURE = bytes.fromhex("464c56")


def stream_file_audio(path, sound_format, rate_code, stereo, payloads, milliseconds=0):
    """A stream file of one audio tag for each payload, milliseconds apart."""
    header = STREAM_SIGNATURE + bytes([1, 4]) + struct.pack(">I", 9) + struct.pack(">I", 0)
    flags = (sound_format << 4) | (rate_code << 2) | (1 << 1) | (1 if stereo else 0)
    tags = b""
    for index, payload in enumerate(payloads):
        body = bytes([flags]) + payload
        time = struct.pack(">I", index * milliseconds)
        tag = bytes([8]) + struct.pack(">I", len(body))[1:] + time[1:] + time[:1] + b"\0\0\0" + body
        tags += tag + struct.pack(">I", len(tag))
    with open(path, "wb") as f:
        f.write(header + tags)


IMA_STEPS = [7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88,
             97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658,
             724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660,
             4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818,
             18500, 20350, 22385, 24623, 27086, 29794, 32767]
IMA_INDEX = [-1, -1, -1, -1, 2, 4, 6, 8]


def adpcm_tone(rate, seconds, channels=1, first=0):
    """Two tones a channel, frames first to first + rate x seconds, coded as one packet of the
    movie format's 4-bit ADPCM by a greedy encoder."""
    import math
    tones = ((440, 6000, 1250, 3000), (660, 5000, 1800, 2500))
    w = BitWriter()
    w.put(2, 2)
    predictors, indexes = [0] * channels, [0] * channels
    for n in range(int(rate * seconds)):
        for c in range(channels):
            f1, a1, f2, a2 = tones[c]
            t = first + n
            target = int(a1 * math.sin(2 * math.pi * f1 * t / rate) + a2 * math.sin(2 * math.pi * f2 * t / rate))
            if n % 4096 == 0:
                predictors[c] = target
                w.put(target & 0xFFFF, 16)
                w.put(indexes[c], 6)
                continue
            predictor, index = predictors[c], indexes[c]
            step = IMA_STEPS[index]
            delta = target - predictor
            code = 8 if delta < 0 else 0
            delta = abs(delta)
            for bit, part in ((4, step), (2, step >> 1), (1, step >> 2)):
                if delta >= part:
                    code |= bit
                    delta -= part
            difference = step >> 3
            if code & 4:
                difference += step
            if code & 2:
                difference += step >> 1
            if code & 1:
                difference += step >> 2
            predictors[c] = max(-32768, min(32767, predictor - difference if code & 8 else predictor + difference))
            indexes[c] = max(0, min(88, index + IMA_INDEX[code & 7]))
            w.put(code, 4)
    return w.data()


def make_adpcm(out, lines):
    # Two tones at 22.05 kHz for the movie test, with ffmpeg's decoding resampled to 44.1 kHz.
    data = adpcm_tone(22050, 0.6)
    with open(os.path.join(out, "adpcm_tone22.adpcm"), "wb") as f:
        f.write(data)
    stream = os.path.join(out, "adpcm_tone22.stream")
    stream_file_audio(stream, 1, 2, False, [data])
    run("ffmpeg", "-y", "-v", "error", "-i", stream, "-ar", "44100", "-f", "s16le", os.path.join(out, "adpcm_tone22_at44.s16"))
    run("ffmpeg", "-y", "-v", "error", "-i", stream, "-f", "s16le", os.path.join(out, "adpcm_tone22.s16"))
    os.remove(stream)

    # A movie's ADPCM stream: two seconds of stereo tones at 44.1 kHz in packets of 1764 frames (a
    # frame at 25 frames a second), each with its own code size and headers, as a timeline's
    # blocks carry them; ffmpeg decodes them from a stream file of one tag a packet. The packets
    # are kept one after another, each after its length as a little-endian 16-bit number.
    packets = [adpcm_tone(44100, 1764 / 44100, 2, k * 1764) for k in range(50)]
    with open(os.path.join(out, "adpcm_stream44.blocks"), "wb") as f:
        for packet in packets:
            f.write(struct.pack("<H", len(packet)) + packet)
    stream = os.path.join(out, "adpcm_stream44.stream")
    stream_file_audio(stream, 1, 3, True, packets, 40)
    run("ffmpeg", "-y", "-v", "error", "-i", stream, "-f", "s16le", os.path.join(out, "adpcm_stream44.s16"))
    os.remove(stream)

    rng = random.Random(56)
    for code_bits in (2, 3, 4, 5):
        for channels in (1, 2):
            name = "adpcm_%d_%d" % (code_bits, channels)
            data = adpcm_stream(rng, code_bits, channels, 9000)
            with open(os.path.join(out, name + ".adpcm"), "wb") as f:
                f.write(data)
            stream = os.path.join(out, name + ".stream")
            stream_file_audio(stream, 1, 3, channels == 2, [data])
            run("ffmpeg", "-y", "-v", "error", "-i", stream, "-f", "s16le", os.path.join(out, name + ".s16"))
            os.remove(stream)
            lines.append("adpcm %s %d %d" % (name, code_bits, channels))


def id3v2_tag(frames):
    body = b""
    for frame_id, text in frames:
        payload = b"\x03" + text.encode()
        body += frame_id.encode() + struct.pack(">I", len(payload)) + b"\0\0" + payload
    size = len(body)
    synchsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    return b"ID3\x04\0\0" + synchsafe + body


def id3v1_tag(title, artist, track):
    def field(text, width):
        return text.encode()[:width].ljust(width, b"\0")
    return b"TAG" + field(title, 30) + field(artist, 30) + field("Album", 30) + b"1999" + field("note", 28) + b"\0" + bytes([track, 12])


def make_mp3(out, lines):
    for rate, channels, tags in ((44100, 2, "v2"), (22050, 1, "v1"), (11025, 2, "none"), (44100, 1, "both")):
        name = "mp3_%d_%d" % (rate, channels)
        wav = os.path.join(out, name + ".wav")
        run("sox", "-n", "-r", str(rate), "-c", str(channels), wav, "synth", "1.5", "sine", "440", "sine", "1250",
            "gain", "-6")
        plain = os.path.join(out, name + ".plain.mp3")
        run("ffmpeg", "-y", "-v", "error", "-i", wav, "-c:a", "libmp3lame", "-b:a", "64k", "-write_xing", "0",
            "-id3v2_version", "0", plain)
        with open(plain, "rb") as f:
            frames = f.read()
        data = frames
        if tags in ("v2", "both"):
            data = id3v2_tag([("TIT2", "Bubbles"), ("TPE1", "Lab"), ("COMM", "eng\0hot")]) + data
        if tags in ("v1", "both"):
            data = data + id3v1_tag("Flame", "Bench", 7)
        with open(os.path.join(out, name + ".mp3"), "wb") as f:
            f.write(data)
        run("ffmpeg", "-y", "-v", "error", "-i", plain, "-f", "s16le", os.path.join(out, name + ".s16"))
        if rate != 44100:
            # The movie tests compare the mixer's 44.1 kHz output with ffmpeg's resampling.
            run("ffmpeg", "-y", "-v", "error", "-i", plain, "-ar", "44100", "-f", "s16le", os.path.join(out, name + "_at44.s16"))
        os.remove(plain)
        os.remove(wav)
        lines.append("mp3 %s %d %d %s" % (name, rate, channels, tags))

    # Tones at rates no sound character names, for the loaded sounds that play them converted (to
    # 44.1 and 11.025 kHz), with ffmpeg's resampling to the mixer's 44.1 kHz.
    for rate, channels in ((48000, 1), (8000, 1)):
        name = "mp3_%d_%d" % (rate, channels)
        wav = os.path.join(out, name + ".wav")
        run("sox", "-n", "-r", str(rate), "-c", str(channels), wav, "synth", "1.5", "sine", "440", "sine", "1250",
            "gain", "-6")
        mp3 = os.path.join(out, name + ".mp3")
        run("ffmpeg", "-y", "-v", "error", "-i", wav, "-c:a", "libmp3lame", "-b:a", "64k", "-write_xing", "0",
            "-id3v2_version", "0", mp3)
        run("ffmpeg", "-y", "-v", "error", "-i", mp3, "-ar", "44100", "-f", "s16le", os.path.join(out, name + "_at44.s16"))
        os.remove(wav)
        lines.append("mp3other %s %d %d" % (name, rate, channels))

    # Speech on the left and pink noise on the right, at a variable bitrate in joint stereo: frames
    # of very different sizes that lean on the bit reservoir, unlike the steady tones above.
    name = "mp3_44100_speech"
    files = [os.path.join(out, name + suffix) for suffix in (".speech.wav", ".left.wav", ".right.wav", ".wav")]
    run("espeak-ng", "-w", files[0], "The copper sulfate dissolves in the water, and when sodium hydroxide is "
        "poured into the beaker a pale blue solid settles slowly to the bottom. Bubbles rise from the flame.")
    run("sox", files[0], "-r", "44100", "-c", "1", files[1])
    run("sox", "-n", "-r", "44100", "-c", "1", files[2], "synth", "6", "pinknoise", "gain", "-12")
    run("sox", "-M", files[1], files[2], files[3], "trim", "0", "6")
    mp3 = os.path.join(out, name + ".mp3")
    run("ffmpeg", "-y", "-v", "error", "-i", files[3], "-c:a", "libmp3lame", "-q:a", "4", "-joint_stereo", "1",
        "-write_xing", "0", "-id3v2_version", "0", mp3)
    run("ffmpeg", "-y", "-v", "error", "-i", mp3, "-f", "s16le", os.path.join(out, name + ".s16"))
    for made in files:
        os.remove(made)
    lines.append("mp3 %s 44100 2 none" % name)


def ogg_packets(data):
    packets, current, pos = [], b"", 0
    while pos + 27 <= len(data) and data[pos:pos + 4] == b"OggS":
        segments = data[pos + 26]
        table = data[pos + 27:pos + 27 + segments]
        pos += 27 + segments
        for length in table:
            current += data[pos:pos + length]
            pos += length
            if length < 255:
                packets.append(current)
                current = b""
    return packets


def make_speex(out, lines):
    wav = os.path.join(out, "speex_in.wav")
    run("sox", "-n", "-r", "16000", "-c", "1", "-b", "16", wav, "synth", "1", "sine", "300-900", "gain", "-8")
    spx = os.path.join(out, "speex.spx")
    run("speexenc", "-w", wav, spx)
    run("speexdec", spx, os.path.join(out, "speex.s16"))
    with open(spx, "rb") as f:
        packets = ogg_packets(f.read())[2:]
    with open(os.path.join(out, "speex.packets"), "wb") as f:
        for packet in packets:
            f.write(struct.pack("<H", len(packet)) + packet)
    os.remove(wav)
    os.remove(spx)
    lines.append("speex speex")


def make_nelly(out, lines):
    import math
    count = 256 * 120
    samples = [int(7000 * math.sin(2 * math.pi * 440 * i / 16000) + 3000 * math.sin(2 * math.pi * 1875 * i / 16000))
               for i in range(count)]
    tone = os.path.join(out, "nelly_input.s16")
    with open(tone, "wb") as f:
        f.write(struct.pack("<%dh" % count, *samples))
    # ffmpeg's packets, bare, and its decoding of them carried one a tag in a stream file.
    packets = os.path.join(out, "nelly_ffmpeg.nelly")
    run("ffmpeg", "-y", "-v", "error", "-f", "s16le", "-ar", "16000", "-ac", "1", "-i", tone, "-map", "0:a",
        "-c:a", "nellymoser", "-f", "data", packets)
    with open(packets, "rb") as f:
        data = f.read()
    stream = os.path.join(out, "nelly.stream")
    # Nellymoser at 16 kHz (format 4): 64 bytes carry 256 samples, 16 ms.
    stream_file_audio(stream, 4, 0, False, [data[at:at + 64] for at in range(0, len(data), 64)], 16)
    run("ffmpeg", "-y", "-v", "error", "-i", stream, "-f", "f32le", os.path.join(out, "nelly_ffmpeg_decoded.f32"))
    os.remove(stream)
    lines.append("nelly nelly")


# Rate conversion cases: input rate and channels. The tones: 997 Hz at half scale and a quarter
# scale tone at 25 % (left) or 35 % (right) of the lower of the two rates, high in the pass band.
RESAMPLING = ((48000, 2), (48000, 1), (32000, 1), (16000, 1), (8000, 2), (22050, 2), (96000, 1))


def make_resampling(out, lines):
    for rate, channels in RESAMPLING:
        name = "resample_%d_%d" % (rate, channels)
        frames = rate // 2
        samples = []
        for i in range(frames):
            for c in range(channels):
                high = (0.25 + 0.1 * c) * min(rate, 44100)
                value = 0.5 * math.sin(2 * math.pi * 997 * i / rate) + 0.25 * math.sin(2 * math.pi * high * i / rate)
                samples.append(int(round(value * 32767)))
        source = os.path.join(out, name + ".s16")
        with open(source, "wb") as f:
            f.write(struct.pack("<%dh" % len(samples), *samples))
        raw = ["-t", "raw", "-e", "signed", "-b", "16", "-c", str(channels)]
        # Very high quality, linear phase (no delay), no dither.
        run("sox", "-D", *raw, "-r", str(rate), source, *raw, "-r", "44100", os.path.join(out, name + "_sox.s16"),
            "rate", "-v", "-L", "44100")
        lines.append("resample %s %d %d" % (name, rate, channels))


def main():
    if len(sys.argv) != 2 or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(sys.argv) == 2 else 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    lines = []
    make_g711(out)
    make_adpcm(out, lines)
    make_mp3(out, lines)
    make_speex(out, lines)
    make_nelly(out, lines)
    make_resampling(out, lines)
    with open(os.path.join(out, "fixtures.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
