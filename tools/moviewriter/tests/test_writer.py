"""The movie writer against hand-computed records and its own reader."""

import lzma
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

from moviewriter import records as R
from moviewriter.errors import SourceError
from moviewriter.reader import decompress, dump, read_rect, read_tags
from moviewriter.source import parse
from moviewriter.writer import MovieWriter, count_frames

SOURCE = """
movie version=13 width=100 height=50 rate=12.5
background #102030   # a comment after a colour
shape 1
  fill solid #ff0000
  style move=0,0 fill0=1
  lineto 100 0
  lineto 0 0
end
sprite 2
  place 1 depth=1
  frame
end
label go
place 2 depth=1 name=clip
frame
repeat 2
  frame
end
"""


def tags_of(movie):
    data = decompress(movie)
    _, pos = read_rect(data, 8)
    return data, [(code, data[start:end]) for code, start, end in read_tags(data, pos + 4, len(data))]


class RecordsTest(unittest.TestCase):
    CASES = [
        (R.encoded_u32(0), b"\x00"),
        (R.encoded_u32(128), b"\x80\x01"),
        (R.encoded_u32(0xFFFFFFFF), b"\xff\xff\xff\xff\x0f"),
        (R.matrix(), b"\x00"),
        (R.matrix((0x10000, 0, 0, 0x10000, 3, -4)), b"\x06\xe0"),
        (R.color_transform(), b"\x04"),
        (R.rgba(0x80112233), b"\x11\x22\x33\x80"),
        (R.tag(1, b""), b"\x40\x00"),
        (R.tag(26, b"abc"), b"\x83\x06abc"),
        (R.tag(20, b"x"), b"\x3f\x05\x01\x00\x00\x00x"),
        (R.tag(2, b"x" * 63), b"\xbf\x00\x3f\x00\x00\x00" + b"x" * 63),
    ]

    def test_records(self):
        for got, expected in self.CASES:
            self.assertEqual(got, expected)

    def test_bits_are_most_significant_first(self):
        out = R.BitWriter()
        out.bits(1, 1)
        out.sbits(-2, 3)
        out.bits(0xF, 4)
        out.bits(1, 2)
        self.assertEqual(out.getvalue(), bytes([0b11101111, 0b01000000]))

    def test_rectangle_fields(self):
        data = R.rect(-1, 1, -2, 0)
        self.assertEqual(data, bytes([0x16, 0xC0]))
        with self.assertRaises(SourceError):
            R.BitWriter().sbits(4, 3)


class WriterTest(unittest.TestCase):
    def test_containers_hold_the_same_movie(self):
        movies = {c: MovieWriter().movie(SOURCE, compression=c) for c in ("none", "zlib", "lzma")}
        self.assertEqual(movies["none"][:3], b"FTK")
        self.assertEqual(movies["zlib"][:3], b"CTK")
        self.assertEqual(movies["lzma"][:3], b"ZTK")
        plain = movies["none"]
        self.assertEqual(struct.unpack_from("<I", plain, 4)[0], len(plain))
        # zlib and LZMA decompress with the standard library to the plain body.
        self.assertEqual(zlib.decompress(movies["zlib"][8:]), plain[8:])
        packed = movies["lzma"]
        stream_length = struct.unpack_from("<I", packed, 8)[0]
        self.assertEqual(stream_length, len(packed) - 17)
        alone = packed[12:17] + struct.pack("<q", -1) + packed[17:]
        self.assertEqual(lzma.LZMADecompressor(format=lzma.FORMAT_ALONE).decompress(alone), plain[8:])
        for movie in movies.values():
            self.assertEqual(decompress(movie)[8:], plain[8:])

    def test_frame_header_and_tags(self):
        movie = MovieWriter().movie(SOURCE)
        data, tags = tags_of(movie)
        self.assertEqual(data[3], 13)
        codes = [code for code, _ in tags]
        self.assertEqual(codes, [9, 32, 39, 43, 26, 1, 1, 1, 0])
        _, pos = read_rect(data, 8)
        self.assertEqual(count_frames(data[pos + 4:]), 3)
        self.assertEqual(tags[0][1], b"\x10\x20\x30")
        self.assertEqual(tags[3][1], b"go\x00")
        # The sprite holds its own place, frame and end tags.
        sprite = tags[2][1]
        self.assertEqual(struct.unpack_from("<HH", sprite), (2, 1))
        self.assertTrue(sprite.endswith(b"\x40\x00\x00\x00"))

    def test_dump_lists_every_tag(self):
        text = dump(MovieWriter().movie(SOURCE, compression="lzma"))
        self.assertIn("signature ZTK version 13", text)
        self.assertIn("FrameLabel(43) length=3 'go'", text)
        self.assertIn("PlaceObject2(26)", text)
        self.assertEqual(text.count("ShowFrame"), 4)

    def test_import_lists(self):
        _, tags = tags_of(MovieWriter().movie("import lib.zkt 3=Star 4=Moon\nimport lib.zkt version=2 5=Sun\nframe\n"))
        self.assertEqual(tags[0], (57, b"lib.zkt\x00\x02\x00\x03\x00Star\x00\x04\x00Moon\x00"))
        self.assertEqual(tags[1], (71, b"lib.zkt\x00\x01\x00\x01\x00\x05\x00Sun\x00"))

    def test_text_settings(self):
        cases = [
            ("textsettings 1 advanced gridfit=pixel thickness=50 sharpness=-100", (1, 0x48, 50.0, -100.0)),
            ("textsettings 2", (2, 0x00, 0.0, 0.0)),
            ("textsettings 3 gridfit=subpixel", (3, 0x10, 0.0, 0.0)),
        ]
        for line, expected in cases:
            _, tags = tags_of(MovieWriter().movie(line + "\nframe\n"))
            self.assertEqual(tags[0][0], 74, line)
            self.assertEqual(struct.unpack("<HBffB", tags[0][1]), expected + (0,), line)
        with self.assertRaises(SourceError):
            MovieWriter().movie("textsettings 1 gridfit=grid\n")

    def test_long_headers_for_bitmaps_and_stream_blocks(self):
        _, tags = tags_of(MovieWriter().movie("bitmap 1 lossless\nstreamhead\nstreamblock bytes=2\nframe\n"))
        raw = decompress(MovieWriter().movie("bitmap 1 lossless\nframe\n"))
        self.assertEqual(raw[21:23], bytes([0x3F, 0x05]))
        self.assertEqual([code for code, _ in tags], [20, 45, 19, 1, 0])

    def test_checker_bitmap_alternates_cells(self):
        _, tags = tags_of(MovieWriter().movie("bitmap 1 lossless width=4 height=2 fill=#ff0000 checker=#0000ff:2\nframe\n"))
        body = tags[0][1]
        self.assertEqual(struct.unpack_from("<HBHH", body), (1, 5, 4, 2))
        pixels = zlib.decompress(body[7:])
        red, blue = b"\xff\xff\x00\x00", b"\xff\x00\x00\xff"
        self.assertEqual(pixels, red * 2 + blue * 2 + red * 2 + blue * 2)
        with self.assertRaises(Exception):
            MovieWriter().movie("bitmap 1 lossless checker=#0000ff:0\nframe\n")

    def test_encoded_bitmaps_carry_their_file_as_it_stands(self):
        for kind in ("jpeg", "jpegxr", "texture"):
            _, tags = tags_of(MovieWriter().movie("bitmap 7 %s hex=5a5250aa\nframe\n" % kind))
            self.assertEqual(tags[0], (21, bytes([7, 0, 0x5A, 0x52, 0x50, 0xAA])), kind)

    def test_morph_pairs_two_shapes(self):
        source = ("shape 1\n  fill solid #ff0000\n  line 20 #000000\n  style move=0,0 fill0=1 line=1\n  lineto 100 0\nend\n"
                  "shape 2\n  fill solid #0000ff\n  line 40 #000000\n  style move=10,10 fill0=1 line=1\n  lineto 200 10\nend\n"
                  "morph 3 from=1 to=2\nframe\n")
        _, tags = tags_of(MovieWriter().movie(source))
        self.assertEqual([code for code, _ in tags], [32, 32, 46, 1, 0])
        body = tags[2][1]
        self.assertEqual(struct.unpack_from("<H", body)[0], 3)
        # One solid pair (red then blue) and one line pair (widths 20 and 40, both black).
        self.assertIn(bytes([1, 0x00, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF]), body)
        self.assertIn(bytes([1]) + struct.pack("<HH", 20, 40) + bytes([0, 0, 0, 0xFF, 0, 0, 0, 0xFF]), body)
        with self.assertRaises(Exception):
            MovieWriter().movie("morph 3 from=1 to=2\nframe\n")

    def test_button_states_carry_filters_and_blend(self):
        source = ("button 5\n  state up,hit 1 depth=2 filters=0101000004000000040008 blend=3\n"
                  "  state over 1\nend\nframe\n")
        _, tags = tags_of(MovieWriter().movie(source))
        body = tags[0][1]
        self.assertEqual(tags[0][0], 34)
        # Id, menu flag, action offset; then the first record: states up and hit with the
        # filter (0x10) and blend (0x20) bits, character, depth, matrix, colour transform, the
        # list's bytes and the blend mode.
        first = bytes([0x39]) + struct.pack("<HH", 1, 2) + R.matrix() + R.color_transform()
        self.assertEqual(body[5:5 + len(first)], first)
        rest = body[5 + len(first):]
        self.assertEqual(rest[:12], bytes.fromhex("0101000004000000040008") + bytes([3]))
        # The second record has neither, and the list ends with a zero byte.
        self.assertEqual(rest[12], 0x02)
        self.assertEqual(body[-1], 0)
        with self.assertRaises(SourceError):
            MovieWriter().movie("button 5\n  state up 1 filters=zz\nend\nframe\n")

    def test_clip_actions_end_the_place_record(self):
        actions = "0000010000000100000001000000aa00000000"
        _, tags = tags_of(MovieWriter().movie(f"place 1 depth=2 name=c actions={actions}\nframe\n"))
        self.assertEqual(tags[0][0], 26)
        # Flags: character, name and clip actions; depth, character, the name, then the field.
        self.assertEqual(tags[0][1], bytes([0xA2]) + struct.pack("<HH", 2, 1) + b"c\x00" + bytes.fromhex(actions))
        with self.assertRaises(SourceError):
            MovieWriter().movie("place 1 actions=00 meta=00\nframe\n")

    def test_shape_edges(self):
        # One straight edge of (100, 0) and the end record after the style arrays.
        _, tags = tags_of(MovieWriter().movie("shape 1 version=1\n  style move=0,0\n  lineto 100 0\nend\n"))
        body = tags[0][1]
        self.assertEqual(body[:2], b"\x01\x00")
        self.assertEqual(body[2:3], R.rect(0, 100, 0, 0)[:1])

    def test_errors_name_the_line(self):
        cases = [
            ("shape 1\n  fill solid red\nend\n", 2),
            ("frobnicate\n", 1),
            ("sprite 1\n", 1),
            ("end\n", 1),
            ("shape 1\n  style\nend\n", 2),
        ]
        for text, line in cases:
            with self.assertRaises(SourceError) as caught:
                MovieWriter().movie(text, "x.mvs")
            self.assertEqual(caught.exception.line, line, text)
            self.assertIn("x.mvs:", str(caught.exception))

    def test_command_line(self):
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "a.mvs")
            out = os.path.join(folder, "a.zkt")
            with open(source, "w") as f:
                f.write(SOURCE)
            env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(os.path.dirname(__file__))))
            subprocess.run([sys.executable, "-m", "moviewriter", "make", source, "-o", out, "--compression", "zlib"],
                           check=True, env=env)
            listing = subprocess.run([sys.executable, "-m", "moviewriter", "dump", out], check=True, env=env,
                                     capture_output=True, text=True).stdout
            self.assertIn("signature CTK", listing)
            failed = subprocess.run([sys.executable, "-m", "moviewriter", "make", out, "-o", out + "2"], env=env,
                                    capture_output=True, text=True)
            self.assertEqual(failed.returncode, 1)


class SourceTest(unittest.TestCase):
    def test_blocks_nest(self):
        root = parse("sprite 1\n  repeat 2\n    frame\n  end\nend\nframe\n")
        self.assertEqual([s.keyword for s in root.children], ["sprite", "frame"])
        self.assertEqual(root.children[0].children[0].keyword, "repeat")
        self.assertEqual(root.children[0].children[0].children[0].keyword, "frame")

    def test_counted_repeats_number_their_statements(self):
        root = parse("repeat 3 counter=i from=2 step=2\n  sprite {i}\n    place {i-1} depth={i+10}\n  end\nend\n")
        from moviewriter.source import repetitions
        bodies = repetitions(root.children[0])
        self.assertEqual([body[0].args for body in bodies], [["2"], ["4"], ["6"]])
        self.assertEqual([body[0].children[0].args for body in bodies], [["1"], ["3"], ["5"]])
        self.assertEqual([body[0].children[0].options for body in bodies],
                         [{"depth": "12"}, {"depth": "14"}, {"depth": "16"}])
        movie = MovieWriter().movie("shape 1\n  style move=0,0\n  lineto 20 0\nend\n"
                                    "repeat 3 counter=d from=1\n  place 1 depth={d}\nend\nframe\n")
        _, tags = tags_of(movie)
        self.assertEqual([code for code, _ in tags][1:], [26, 26, 26, 1, 0])
        self.assertEqual([body[1:3] for code, body in tags if code == 26],
                         [b"\x01\x00", b"\x02\x00", b"\x03\x00"])

    def test_stage_rectangle_in_twips(self):
        movie = MovieWriter().movie("movie stage=-1073741824,-20,1073741823,40\nframe\n")
        data = decompress(movie)
        self.assertEqual(read_rect(data, 8)[0], [-1073741824, 1073741823, -20, 40])

    def test_options_and_comments(self):
        root = parse('place 3 depth=2 name="a b"  # placed\n# whole line\n')
        st = root.children[0]
        self.assertEqual(st.args, ["3"])
        self.assertEqual(st.options, {"depth": "2", "name": "a b"})

    def test_include_puts_another_source_in_place(self):
        with tempfile.TemporaryDirectory() as folder:
            os.mkdir(os.path.join(folder, "art"))
            with open(os.path.join(folder, "art", "parts.mvs"), "w") as part:
                part.write("shape 1\n  style move=0,0\n  lineto 20 0\nend\ninclude more.mvs\n")
            with open(os.path.join(folder, "art", "more.mvs"), "w") as part:
                part.write("sprite 2\n  place 1 depth=1\n  frame\nend\n")
            with open(os.path.join(folder, "loop.mvs"), "w") as part:
                part.write("include loop.mvs\n")
            main = os.path.join(folder, "main.mvs")
            root = parse("label a\ninclude art/parts.mvs\nframe\n", main)
            self.assertEqual([s.keyword for s in root.children], ["label", "shape", "sprite", "frame"])
            self.assertEqual(root.children[2].path, os.path.join(folder, "art", "more.mvs"))
            cases = [
                ("include missing.mvs\n", "cannot read missing.mvs"),
                ("sprite 3\n  include art/parts.mvs\nend\n", "only at the top level"),
                ("include loop.mvs\n", "too deeply"),
            ]
            for text, message in cases:
                with self.assertRaises(SourceError) as caught:
                    parse(text, main)
                self.assertIn(message, str(caught.exception))

    def test_include_falls_back_on_the_search_folders(self):
        # A source beside the including one wins; one found only in a search folder (a source
        # the build wrote) comes from there, and its own includes search the same folders.
        with tempfile.TemporaryDirectory() as folder:
            built = os.path.join(folder, "built")
            os.mkdir(built)
            for where, name, text in [
                (folder, "both.mvs", "label beside\n"),
                (built, "both.mvs", "label built\n"),
                (built, "made.mvs", "include deeper.mvs\n"),
                (built, "deeper.mvs", "frame\n"),
            ]:
                with open(os.path.join(where, name), "w") as part:
                    part.write(text)
            main = os.path.join(folder, "main.mvs")
            root = parse("include both.mvs\ninclude made.mvs\n", main, search=[built])
            self.assertEqual([(s.keyword, s.args) for s in root.children], [("label", ["beside"]), ("frame", [])])
            self.assertEqual(root.children[1].path, os.path.join(built, "deeper.mvs"))
            with self.assertRaises(SourceError) as caught:
                parse("include made.mvs\n", main)
            self.assertIn("cannot read made.mvs", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
