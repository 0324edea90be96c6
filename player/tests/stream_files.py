#!/usr/bin/env python3
"""Writes the stream files of the net stream tests from an MP4 file ffmpeg made and prints, on
its first line, the number of video frames ffprobe reads in the first of them.

    stream_files.py SOURCE_MP4 FOLDER

Files written into FOLDER:
  last_box_to_end.mp4   the source with the size of its last top-level box set to 0: the box
                        runs to the end of the file, as the format allows for the last box
  no_movie_past_end.mp4 the source's first box, then a box whose size runs past the file's end
  no_movie_to_end.mp4   the source's first box, then media data of size 0 and no movie box
  no_movie_cut.mp4      the source's first box, then 5 bytes: a box header cut short
  far_data_offset.qbz   a stream file head whose data offset is 0xFFFFFFF0
"""
import os
import struct
import subprocess
import sys


def top_level_boxes(data):
    """(offset, size, type) of each top-level box, sizes 1 (64-bit) and 0 (to the end) read."""
    boxes, at = [], 0
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
        elif size == 0:
            size = len(data) - at
        boxes.append((at, size, kind))
        at += size
    return boxes


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def main():
    source, folder = sys.argv[1], sys.argv[2]
    with open(source, "rb") as f:
        data = bytearray(f.read())
    boxes = top_level_boxes(data)
    last = boxes[-1][0]
    to_end = bytearray(data)
    to_end[last:last + 4] = bytes(4)
    write(folder, "last_box_to_end.mp4", to_end)

    first = bytes(data[:boxes[0][1]])
    write(folder, "no_movie_past_end.mp4", first + struct.pack(">I4s", 4096, b"free") + bytes(64))
    write(folder, "no_movie_to_end.mp4", first + struct.pack(">I4s", 0, b"mdat") + bytes(64))
    write(folder, "no_movie_cut.mp4", first + b"\x00\x00\x10\x00\x6d")
    # Signature, version 1, audio and video flags, the data offset, then the first previous-tag size.
    write(folder, "far_data_offset.qbz", b"QBZ\x01\x05" + struct.pack(">I", 0xFFFFFFF0) + bytes(4))

    frames = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                             "stream=nb_read_frames", "-of", "csv=p=0", os.path.join(folder, "last_box_to_end.mp4")],
                            check=True, capture_output=True, text=True).stdout.strip()
    print(frames)


if __name__ == "__main__":
    main()
