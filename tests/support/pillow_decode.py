"""Decodes pictures with Pillow, so that tests compare the game's files and
shots with what a program other than the game sees in them.

    /usr/bin/python3 pillow_decode.py FILE...

For each file, in order, on standard output: a line "WIDTH HEIGHT MODE N M",
then N bytes of palette (RGB, 8 bits a component; N is 0 without one), then
M bytes of pixels as Pillow holds them, row after row (one index a pixel in
mode P, three bytes in RGB).
"""
import sys

from PIL import Image


def main(paths):
    out = sys.stdout.buffer
    for path in paths:
        with Image.open(path) as im:
            palette = bytes(im.getpalette() or []) if im.mode == "P" else b""
            pixels = im.tobytes()
            out.write(b"%d %d %s %d %d\n" % (im.width, im.height, im.mode.encode(), len(palette), len(pixels)))
            out.write(palette)
            out.write(pixels)


if __name__ == "__main__":
    main(sys.argv[1:])
