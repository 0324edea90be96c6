"""Writes the pictures the picker's and the camera screen's tests hand over, and Pillow's
upright reading of each.

    make_picker_fixtures.py FOLDER

FOLDER/orientation_N.jpg (N = 1 to 8) is one 64 x 32 picture stored as EXIF orientation N
asks: the stored pixels are the upright scene turned or mirrored the other way, and the EXIF
segment says how to turn them back. FOLDER/orientation_N.txt holds Pillow's reading of the
file after exif_transpose, as picture_pixels.py prints pictures: "JPEG W H AARRGGBB ...".
FOLDER/upright.png is the scene itself, without EXIF.
"""
import os
import sys

from PIL import Image, ImageOps

# The scene: 64 x 32, four columns over two rows of flat 16 x 16 colours, none alike, so that
# any turn or mirror shows; blocks as large as a JPEG's biggest coding unit survive compression
# (and subsampled colour) nearly unchanged.
COLOURS = [
    [(230, 30, 30), (30, 200, 40), (40, 40, 220), (240, 240, 40)],
    [(30, 220, 220), (220, 40, 220), (250, 250, 250), (20, 20, 20)],
]

# The transposition that stores the scene for each orientation: the inverse of the one that
# reads it upright (orientations 6 and 8 are each other's inverse, the rest their own).
STORED = {
    1: None,
    2: Image.Transpose.FLIP_LEFT_RIGHT,
    3: Image.Transpose.ROTATE_180,
    4: Image.Transpose.FLIP_TOP_BOTTOM,
    5: Image.Transpose.TRANSPOSE,
    6: Image.Transpose.ROTATE_90,
    7: Image.Transpose.TRANSVERSE,
    8: Image.Transpose.ROTATE_270,
}


def scene():
    side = 16
    picture = Image.new("RGB", (4 * side, 2 * side))
    for row in range(2):
        for column in range(4):
            picture.paste(COLOURS[row][column], (column * side, row * side, (column + 1) * side, (row + 1) * side))
    return picture


def words(picture):
    rgba = picture.convert("RGBA")
    width, height = rgba.size
    pixels = ["%02X%02X%02X%02X" % (a, r, g, b) for (r, g, b, a) in rgba.getdata()]
    return "JPEG %d %d %s" % (width, height, " ".join(pixels))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    upright = scene()
    upright.save(os.path.join(folder, "upright.png"))
    for orientation, transpose in STORED.items():
        stored = upright.transpose(transpose) if transpose is not None else upright
        exif = Image.Exif()
        exif[0x0112] = orientation
        path = os.path.join(folder, "orientation_%d.jpg" % orientation)
        stored.save(path, "JPEG", quality=95, subsampling=0, exif=exif.tobytes())
        with Image.open(path) as written:
            read = ImageOps.exif_transpose(written)
            with open(os.path.join(folder, "orientation_%d.txt" % orientation), "w") as out:
                out.write(words(read) + "\n")


if __name__ == "__main__":
    main()
