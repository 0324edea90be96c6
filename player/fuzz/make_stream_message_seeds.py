#!/usr/bin/python3
"""Writes the seeds of player_stream_message_fuzzer: runs of RTMP messages, each a type byte, a
stream byte (low two bits: 0 the connection, 1 the recorded stream, 2 the live stream with a
buffer time, 3 no stream), a big-endian u16 time in units of 16 ms, a u16 length and the payload.
Commands are AMF0 values written with the tests' gateway writer (player/tests/remoting_gateway.py);
the media seed carries the audio, video and data tags of a short clip ffmpeg makes (Spark video,
MP3 and Nellymoser sound), as a server relays a recorded stream.

    make_stream_message_seeds.py [FOLDER]    default: stream_message_seeds beside this script
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "codecs", "video", "tests"))
from make_spark_fixtures import spark_encoder  # noqa: E402
from remoting_gateway import UNDEFINED, amf  # noqa: E402

AUDIO, VIDEO, AMF3_DATA, AMF3_SHARED, AMF3_COMMAND, DATA, SHARED, COMMAND, CONTROL = 8, 9, 15, 16, 17, 18, 19, 20, 4


def message(kind, stream, payload, time=0):
    return struct.pack(">BBHH", kind, stream, time // 16, len(payload)) + payload


def command(stream, *values, kind=COMMAND):
    body = b"".join(amf(v) for v in values)
    return message(kind, stream, (b"\x00" if kind == AMF3_COMMAND else b"") + body)


def status(stream, code, level="status", **more):
    return command(stream, "onStatus", 0, None, dict({"code": code, "level": level}, **more))


def control(event, stream_id, *words):
    return message(CONTROL, 0, struct.pack(">HI", event, stream_id) + b"".join(struct.pack(">I", w) for w in words))


def stream_file_tags(path):
    """The tags of a stream file as (type, time, payload)."""
    data = open(path, "rb").read()
    at = struct.unpack(">I", data[5:9])[0] + 4
    tags = []
    while at + 11 <= len(data):
        kind = data[at]
        size = int.from_bytes(data[at + 1:at + 4], "big")
        time = int.from_bytes(data[at + 4:at + 7], "big") | data[at + 7] << 24
        tags.append((kind, time, data[at + 11:at + 11 + size]))
        at += 11 + size + 4
    return tags


def clip(audio_codec, rate):
    """A clip of a third of a second: moving test pictures in Spark and a tone."""
    with tempfile.TemporaryDirectory(prefix="stream-seeds-") as folder:
        # ffmpeg's Spark encoder and the stream-file container it writes share one name.
        encoder = spark_encoder()
        path = os.path.join(folder, "clip.stream")
        subprocess.run(["timeout", "60", "ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10",
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=%d" % rate, "-t", "0.34",
                        "-c:v", encoder, "-g", "3", "-c:a", audio_codec, "-ar", str(rate), "-ac", "1", "-f", encoder, "-y", path],
                       check=True)
        return stream_file_tags(path)


def media(stream, tags, limit=1200):
    out = b""
    for kind, time, payload in tags:
        out += message(kind, stream, payload[:limit], time)
    return out


SEEDS = {
    "statuses": status(1, "NetStream.Play.Reset") + status(1, "NetStream.Play.Start", details="clip")
    + status(2, "NetStream.Pause.Notify") + status(2, "NetStream.Unpause.Notify")
    + status(2, "NetStream.Play.Transition", details="other") + status(1, "NetStream.Seek.Notify")
    + status(1, "NetStream.Play.Stop") + command(1, "onStatus", 0, None, {"level": "status"})
    + command(2, "onStatus", 0, None, "not an object") + status(2, "NetStream.Publish.BadName", "error"),
    "client_calls": command(1, "m", 0, None, 1, "two") + command(2, "m", 5, None) + command(1, "/m", 6, None)
    + command(1, "nothing", 7, None, True) + command(0, "m", 8, None, [1, 2]) + command(0, "nothing", 9, None)
    + command(0, "_result", 40, None, 1) + command(0, "_error", 41, None, {"code": "X"})
    + command(0, "onStatus", 0, None, {"code": "NetConnection.Connect.Closed", "level": "status"}),
    "names": command(1, "_RESULT", 3, None) + command(1, "ONSTATUS", 0, None, {"code": "NetStream.Play.Start"})
    + command(1, "receiveAudio", 0, None, False) + command(1, "receiveVideo", 0, None, 3) + command(1, "pause", 0, None)
    + command(1, "pauseRaw", 0, None, True) + command(1, "play", 0, None, "x") + command(1, "closeStream", 0, None),
    "many_values": command(1, "m", 0, None, *range(70)) + command(0, "m", 0, None, *range(70)),
    "short_commands": message(COMMAND, 1, b"") + message(COMMAND, 1, amf("m") + amf(1)) + message(COMMAND, 0, b"\x02\x00\x09_re")
    + message(COMMAND, 1, amf(1) + amf(2) + amf(None)) + command(1, "m", UNDEFINED, None, 1),
    "amf3": command(0, "m", 0, None, 1, kind=AMF3_COMMAND) + command(1, "onStatus", 0, None, {"code": "NetStream.Play.Start"},
                                                                   kind=AMF3_COMMAND)
    + message(AMF3_COMMAND, 1, b"\x01" + amf("m")) + message(AMF3_DATA, 1, b"\x00" + amf("onMetaData") + amf({"duration": 1})),
    "controls": control(0, 1) + control(1, 1) + control(2, 2) + control(31, 1) + control(32, 1) + control(43, 1, 500)
    + control(44, 2, 700) + control(45, 1, 0) + control(43, 9, 1) + message(CONTROL, 0, b"\x00\x01\x00")
    + message(CONTROL, 0, b"\x00\x2b\x00\x00\x00\x01\x00"),
    "data": message(DATA, 1, amf("onMetaData") + amf({"duration": 0.34, "width": 64, "height": 48}))
    + message(DATA, 2, amf("|RtmpSampleAccess") + amf(True) + amf(True))
    + message(DATA, 1, amf("onPlayStatus") + amf({"code": "NetStream.Play.Complete", "level": "status"}))
    + message(DATA, 3, amf("onMetaData") + amf({})),
    "unclaimed": b"".join(message(VIDEO, 3, b"\x22\x00", t * 16) for t in range(300)) + message(AUDIO, 3, b"\x22")
    + command(0, "_result", 4, None, 3),
    "shared_object": message(SHARED, 0, struct.pack(">H", 4) + b"room" + bytes(8) + b"\x01\x00\x00\x00\x00"),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "stream_message_seeds")
    os.makedirs(folder, exist_ok=True)
    seeds = dict(SEEDS)
    seeds["recorded_clip"] = status(1, "NetStream.Play.Start", details="clip") + media(1, clip("libmp3lame", 22050))
    seeds["live_clip"] = media(2, clip("nellymoser", 22050)) + control(1, 2)
    seeds["filtered_media"] = b"".join(message(kind | 0x20 if kind != DATA else 0x32, 1, payload[:300], time)
                                       for kind, time, payload in clip("libmp3lame", 22050))
    for name, data in seeds.items():
        with open(os.path.join(folder, name + ".bin"), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
