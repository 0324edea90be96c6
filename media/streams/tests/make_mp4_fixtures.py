#!/usr/bin/env python3
"""Makes the MP4 parser's test files with ffmpeg and their packet lists with ffprobe.

    make_mp4_fixtures.py OUTPUT_FOLDER

Each NAME.mp4 (or .mov) comes with NAME.packets, one line per packet in file order:
"stream pts dts pos size key shown" (times in the stream's time base, edit lists ignored, as the
sample tables store them, but for shown, the presentation time with the edit lists applied), and NAME.streams, one line per stream: "index codec time_base_den
width height sample_rate channels". Files: H.264 with B-frames and AAC with the movie box last
and first, AAC alone, MP3 in a QuickTime file, a video rotated by a quarter turn, a file with
chapters, tags and a timed-text track, a fragmented file, a small H.264 and AAC file (64 x 48,
1.5 s), one whose pictures tell their number by their brightness, stream files of H.264 with AAC and of Sorenson Spark with MP3, one of
Sorenson Spark whose picture size changes in mid-stream, and 1 kHz tones at 48
and 16 kHz with a softer sweep (AAC and MP3 stream files, MP3 at 16 and 8 kHz in QuickTime files, NAME.pcm44 their
sound as ffmpeg decodes and converts it to 44.1 kHz), and the same tone in the speech formats
(Nellymoser, G.711, Speex stream files, with ffmpeg's decoding in NAME.pcm), and in ADPCM and
uncompressed stream files (also with NAME.pcm), and screen video stream files in both versions
(with ffmpeg's decoding in NAME.bgr); the small file and
the Spark file come with ffmpeg's decoding of their video (NAME.yuv, 4:2:0 pictures one after
another in presentation order, and NAME.rgb, the same pictures as 24-bit RGB) and of their
sound (NAME.pcm, 16-bit samples as the file has them). Writes fixtures.txt last, so that
an interrupted run is made again.
"""
import json
import os
import subprocess
import sys

VIDEO = ["-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2"]
AUDIO = ["-f", "lavfi", "-i", "sine=frequency=440:duration=2:sample_rate=44100"]
X264 = ["-c:v", "libx264", "-g", "12", "-bf", "2", "-pix_fmt", "yuv420p"]


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def ffmpeg(out, *args):
    run("ffmpeg", "-v", "error", "-y", *args, "-fflags", "+bitexact", out)


def probe_packets(path, *options):
    listed = subprocess.run(["ffprobe", "-v", "error", *options, "-show_entries",
                             "packet=stream_index,pts,dts,pos,size,flags", "-of", "json", path],
                            check=True, capture_output=True, text=True).stdout
    return json.loads(listed)["packets"]


def probe(path):
    base = os.path.splitext(path)[0]
    packets = probe_packets(path, "-ignore_editlist", "1")
    # The presentation times ffmpeg gives with the file's edit lists applied (a video track's
    # reordering delay taken out), found by stream and position.
    shown = {(p["stream_index"], p["pos"]): p.get("pts", p["dts"]) for p in probe_packets(path)}
    with open(base + ".packets", "w") as f:
        for p in packets:
            pts = p.get("pts", p["dts"])
            f.write("%s %s %s %s %s %d %s\n" % (p["stream_index"], pts, p["dts"], p["pos"], p["size"],
                                                1 if p["flags"].startswith("K") else 0,
                                                shown.get((p["stream_index"], p["pos"]), pts)))
    streams = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                              "stream=index,codec_name,codec_long_name,time_base,width,height,sample_rate,channels", "-of", "json", path],
                             check=True, capture_output=True, text=True).stdout
    with open(base + ".streams", "w") as f:
        for s in json.loads(streams)["streams"]:
            # Sorenson Spark is written "spark", the name the runtime's code gives it.
            codec = "spark" if "Sorenson" in s.get("codec_long_name", "") else s["codec_name"]
            f.write("%d %s %s %d %d %s %d\n" % (s["index"], codec, s["time_base"].split("/")[1], s.get("width", 0),
                                                s.get("height", 0), s.get("sample_rate", "0"), s.get("channels", 0)))


def spark_encoder():
    listing = subprocess.run(["ffmpeg", "-hide_banner", "-encoders"], check=True, capture_output=True, text=True).stdout
    for line in listing.splitlines():
        if "Sorenson" in line:
            return line.split()[1]
    sys.exit("ffmpeg has no Sorenson Spark encoder")


def stream_adpcm_encoder(container):
    """The ADPCM encoder whose sound the stream file holds: the one its muxer accepts."""
    listing = subprocess.run(["ffmpeg", "-hide_banner", "-encoders"], check=True, capture_output=True, text=True).stdout
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) < 2 or not fields[1].startswith("adpcm_"):
            continue
        trial = subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.1:sample_rate=22050",
                                "-c:a", fields[1], "-f", container, "-"], capture_output=True)
        if trial.returncode == 0 and trial.stdout:
            return fields[1]
    sys.exit("ffmpeg has no ADPCM encoder for the stream file")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    made = []

    def decoded(written, name):
        """ffmpeg's own decoding of a file's video, planar 4:2:0 picture after picture, and of
        its sound, for what the stream decodes to be compared with."""
        run("ffmpeg", "-v", "error", "-y", "-i", written, "-map", "0:v", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p",
            os.path.join(out, name + ".yuv"))
        # The same pictures as ffmpeg shows them: 24-bit RGB through its BT.601 conversion.
        run("ffmpeg", "-v", "error", "-y", "-i", written, "-map", "0:v", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24",
            os.path.join(out, name + ".rgb"))
        run("ffmpeg", "-v", "error", "-y", "-i", written, "-map", "0:a", "-f", "s16le", "-c:a", "pcm_s16le",
            os.path.join(out, name + ".pcm"))

    def make(name, *args):
        path = os.path.join(out, name)
        ffmpeg(path, *args)
        made.append(name)
        return path

    probe(make("avc_aac.mp4", *VIDEO, *AUDIO, *X264, "-c:a", "aac"))
    probe(make("avc_aac_faststart.mp4", *VIDEO, *AUDIO, *X264, "-c:a", "aac", "-movflags", "+faststart"))
    probe(make("aac_only.mp4", *AUDIO, "-c:a", "aac", "-b:a", "96k"))
    probe(make("mp3.mov", *AUDIO, "-c:a", "libmp3lame", "-ar", "44100"))
    # The rotation is kept only by a stream copy.
    probe(make("rotated.mp4", "-i", os.path.join(out, "avc_aac.mp4"), "-map", "0:v", "-c", "copy", "-metadata:s:v:0", "rotate=90"))

    chapters = os.path.join(out, "chapters.txt")
    with open(chapters, "w") as f:
        f.write(";FFMETADATA1\ntitle=Bench test\nartist=Glimt\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Opening\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Reaction\n")
    subtitles = os.path.join(out, "subtitles.srt")
    with open(subtitles, "w") as f:
        f.write("1\n00:00:00,200 --> 00:00:00,900\nCopper sulfate\n\n2\n00:00:01,000 --> 00:00:01,800\nSodium hydroxide\n")
    probe(make("chapters_text.mp4", *VIDEO, "-i", subtitles, "-i", chapters, "-map", "0:v", "-map", "1:s",
               "-map_metadata", "2", "-map_chapters", "2", *X264, "-c:s", "mov_text", "-metadata", "track=3/7"))
    probe(make("fragmented.mp4", *VIDEO, *AUDIO, *X264, "-c:a", "aac", "-movflags", "frag_keyframe+empty_moov"))

    # A small H.264 (with B-frames) and AAC file for the stream decoders, with ffmpeg's own
    # decoding of its pictures (NAME.yuv and NAME.rgb, in presentation order) and sound (NAME.pcm).
    small = make("avc_aac_small.mp4", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1.5",
                 "-f", "lavfi", "-i", "sine=frequency=440:duration=1.5:sample_rate=44100", *X264, "-c:a", "aac")
    probe(small)
    decoded(small, "avc_aac_small")

    # Pictures that tell their number: picture N is flat at luma 20 + 5 N (with a small
    # pattern), two B-frames between the others, and a tone, for the presentation tests.
    probe(make("avc_numbered.mp4", "-f", "lavfi", "-i",
               "nullsrc=s=64x48:r=25:d=1.5,geq=lum='20+5*N+mod(X+Y\\,8)':cb=128:cr=128,format=yuv420p",
               "-f", "lavfi", "-i", "sine=frequency=440:duration=1.5:sample_rate=44100",
               "-c:v", "libx264", "-g", "12", "-bf", "2", "-x264-params", "b-adapt=0", "-pix_fmt", "yuv420p", "-c:a", "aac"))

    # Stream files: ffmpeg's Sorenson Spark encoder and the container it writes share one name,
    # found in its list of encoders; the files carry the signature the runtime's format spells
    # "QBZ" once probed.
    container = spark_encoder()

    def stream_file(name, args, decode=None):
        written = make(name + "." + container, *args, "-f", container)
        probe(written)
        if decode:
            decode(written, name)
        with open(written, "rb") as f:
            data = bytearray(f.read())
        data[0:3] = b"QBZ"
        with open(os.path.join(out, name + ".qbz"), "wb") as f:
            f.write(data)
        os.remove(written)
        made[-1] = name + ".qbz"

    stream_file("stream_avc_aac", [*VIDEO, *AUDIO, *X264, "-c:a", "aac"])
    # ffmpeg's own decoding of the Spark video, planar 4:2:0 picture after picture, and of the
    # MP3 sound, for what the stream decodes to be compared with.
    stream_file("stream_spark_mp3", [*VIDEO, *AUDIO, "-c:v", container, "-g", "12", "-c:a", "libmp3lame", "-ar", "44100"],
                decoded)

    # Spark pictures whose size changes in mid-stream: 320x240, then 160x120 from 0.6 s on, two
    # encodings joined by ffmpeg's concat demuxer with their packets copied.
    parts = []
    for size in ("320x240", "160x120"):
        part = os.path.join(out, "spark_part_" + size + "." + container)
        ffmpeg(part, "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25:duration=0.6", "-c:v", container, "-g", "12",
               "-f", container)
        parts.append(part)
    listing = os.path.join(out, "spark_parts.txt")
    with open(listing, "w") as f:
        f.write("".join("file '%s'\n" % part for part in parts))
    stream_file("stream_spark_sizes", ["-f", "concat", "-safe", "0", "-i", listing, "-c", "copy"])
    for part in parts:
        os.remove(part)
    os.remove(listing)

    # Sound at rates the mixer has no code for: a 1 kHz tone with a softer sweep from 200 to 500
    # Hz (so that no two moments sound alike), with ffmpeg's decoding converted to 44.1 kHz
    # (NAME.pcm44) in the channels the mixer is given (AAC always in stereo, mono copied to both).
    def tone(rate, channels):
        return ["-f", "lavfi", "-i", "aevalsrc=0.4*sin(2*PI*1000*t)+0.2*sin(2*PI*(200*t+100*t*t)):s=%d:d=1.5" % rate,
                "-ac", str(channels)]

    def resampled(upmix=False):
        def convert(written, name):
            layout = "pan=stereo|c0=c0|c1=c0," if upmix else ""
            run("ffmpeg", "-v", "error", "-y", "-i", written, "-map", "0:a", "-af", layout + "aresample=44100",
                "-f", "s16le", "-c:a", "pcm_s16le", os.path.join(out, name + ".pcm44"))
        return convert

    stream_file("stream_aac_48k", [*tone(48000, 2), "-c:a", "aac"], resampled())
    stream_file("stream_aac_16k", [*tone(16000, 1), "-c:a", "aac"], resampled(upmix=True))
    stream_file("stream_mp3_48k", [*tone(48000, 1), "-c:a", "libmp3lame"], resampled())
    # The stream file has no code for MP3 at 16 or 8 kHz; a QuickTime file carries them.
    for rate in (16000, 8000):
        name = "mp3_%dk" % (rate // 1000)
        written = make(name + ".mov", *tone(rate, 1), "-c:a", "libmp3lame")
        probe(written)
        resampled()(written, name)

    # The speech formats a microphone publishes, each the tone at its rate, with ffmpeg's
    # decoding (NAME.pcm; Speex through libspeex): Nellymoser at 8 and 16 kHz (formats of their
    # own) and at 22.05 kHz (the general format), G.711 A-law and mu-law, Speex wideband.
    def speech_decoded(decoder=None):
        def convert(written, name):
            chosen = ["-c:a", decoder] if decoder else []
            run("ffmpeg", "-v", "error", "-y", *chosen, "-i", written, "-map", "0:a", "-f", "s16le", "-c:a", "pcm_s16le",
                os.path.join(out, name + ".pcm"))
        return convert

    for name, rate, codec in (("speech_nelly8k", 8000, "nellymoser"), ("speech_nelly16k", 16000, "nellymoser"),
                              ("speech_nelly22k", 22050, "nellymoser"), ("speech_alaw", 8000, "pcm_alaw"),
                              ("speech_mulaw", 8000, "pcm_mulaw")):
        stream_file(name, [*tone(rate, 1), "-c:a", codec], speech_decoded())
    stream_file("speech_speex", [*tone(16000, 1), "-c:a", "libspeex"], speech_decoded("libspeex"))

    # Uncompressed and ADPCM sound, the tone at the stream file's rates with ffmpeg's decoding
    # (NAME.pcm, interleaved as the file has it): ADPCM in mono and stereo, 8-bit (format 0) and
    # little-endian 16-bit (format 3) samples, and 16-bit samples written big-endian under format
    # 0, which ffmpeg reads back in the machine's order as the runtime does.
    adpcm = stream_adpcm_encoder(container)
    for name, rate, channels, codec in (("sound_adpcm11k", 11025, 1, adpcm),
                                        ("sound_adpcm44k_stereo", 44100, 2, adpcm),
                                        ("sound_pcm8_22k", 22050, 1, "pcm_u8"),
                                        ("sound_pcm16_44k_stereo", 44100, 2, "pcm_s16le"),
                                        ("sound_pcm16_machine_5k", 5512, 1, "pcm_s16be")):
        stream_file(name, [*tone(rate, channels), "-c:a", codec], speech_decoded())

    # Screen video in both versions, a picture whose edges cut the last blocks, key frames every
    # five pictures, with ffmpeg's decoding (NAME.bgr: 24-bit B, G, R pictures one after another).
    def screen_decoded(written, name):
        run("ffmpeg", "-v", "error", "-y", "-i", written, "-map", "0:v", "-fps_mode", "passthrough", "-f", "rawvideo",
            "-pix_fmt", "bgr24", os.path.join(out, name + ".bgr"))

    for name, codec in (("screen_v1", "flashsv"), ("screen_v2", "flashsv2")):
        stream_file(name, ["-f", "lavfi", "-i", "testsrc=size=100x70:rate=10:duration=1.5", "-c:v", codec, "-g", "5"],
                    screen_decoded)

    with open(os.path.join(out, "fixtures.txt"), "w") as f:
        f.write("\n".join(made) + "\n")


if __name__ == "__main__":
    main()
