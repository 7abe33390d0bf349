#!/usr/bin/python3
"""Sample PCX pictures for the decoder tests, and an independent decoder.

  pcx_samples.py make DIR          write the samples into DIR
  pcx_samples.py decode FILE [IDX PAL8]
                                   decode FILE with Pillow; print "W H" and
                                   write its indices (row after row) to IDX
                                   and its 768-byte palette to PAL8
  pcx_samples.py dump FILE...      decode each picture (PCX, PNG, any that
                                   Pillow reads) for a test: on standard
                                   output a line "W H MODE N M", N bytes of
                                   palette (RGB; none but in mode P), then
                                   M bytes of pixels as Pillow holds them,
                                   row after row

Beside each NAME.pcx, `make` writes NAME.idx (the indices the game must
store: at most the first 64000) and NAME.pal8 (the file's last 768 bytes,
8 bits a colour). The tool-made files are written by Pillow (pil-*) or
ImageMagick (im-*) and their indices are what Pillow decodes, checked
colour by colour against what ImageMagick decodes. The damaged files
(adv-*) are written byte by byte; what is recorded for them follows the
game's rule: a missing byte reads as 255, the buffer holds 64000 bytes.
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

BUFFER = 64000


def decode(path):
    """Pillow's reading of an 8-bit PCX: (width, height, indices, palette)."""
    with Image.open(path) as im:
        if im.format != "PCX" or im.mode != "P":
            raise SystemExit(f"{path}: not a 256-colour PCX ({im.format} {im.mode})")
        pal = bytes(im.getpalette()[:768])
        return im.width, im.height, im.tobytes(), pal.ljust(768, b"\0")


def dump(paths):
    out = sys.stdout.buffer
    for path in paths:
        with Image.open(path) as im:
            pal = bytes(im.getpalette() or []) if im.mode == "P" else b""
            px = im.tobytes()
            out.write(b"%d %d %s %d %d\n" % (im.width, im.height, im.mode.encode(), len(pal), len(px)))
            out.write(pal)
            out.write(px)


def imagemagick_rgb(path, w, h):
    rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    if len(rgb) != w * h * 3:
        raise SystemExit(f"{path}: ImageMagick gave {len(rgb)} bytes, not {w * h * 3}")
    return rgb


def record(path, idx, pal8):
    base = os.path.splitext(path)[0]
    with open(base + ".idx", "wb") as f:
        f.write(idx)
    with open(base + ".pal8", "wb") as f:
        f.write(pal8)


def record_tool_made(path):
    w, h, idx, pal = decode(path)
    with open(path, "rb") as f:
        tail = f.read()[-768:]
    if pal != tail:
        raise SystemExit(f"{path}: Pillow's palette is not the file's last 768 bytes")
    rgb = imagemagick_rgb(path, w, h)
    for i, v in enumerate(idx):
        if pal[3 * v:3 * v + 3] != rgb[3 * i:3 * i + 3]:
            raise SystemExit(f"{path}: Pillow and ImageMagick differ at pixel {i}")
    record(path, idx[:BUFFER], tail)


def paletted(w, h, pixels, pal):
    im = Image.new("P", (w, h))
    im.putdata(pixels)
    im.putpalette(pal)
    return im


def spread_palette(seed):
    return bytes((i * 37 + c * 91 + seed) % 256 for i in range(256) for c in range(3))


def pil_samples(out):
    # A full picture: solid bands, scattered pixels and runs of every length.
    px = []
    for y in range(200):
        for x in range(320):
            if y % 50 < 10:
                px.append(y // 50 + 1)
            elif (x * 7 + y * 13) % 97 == 0:
                px.append((x + y) % 256)
            else:
                px.append(200 + (x // (1 + y % 70)) % 56)
    paletted(320, 200, px, spread_palette(3)).save(os.path.join(out, "pil-320x200-scene.pcx"))

    # Rows longer than 255 bytes, long runs, and 192 and 193 side by side.
    px = []
    for y in range(9):
        row = [y * 20 + 5] * 200 + [192, 193, 193, 192] + [(x * 3) % 256 for x in range(54)]
        px.extend(row)
    paletted(258, 9, px, spread_palette(11)).save(os.path.join(out, "pil-258x9.pcx"))

    # Taller than 256 rows, every index at least once.
    px = [(y if y < 256 else (y * 8 + x) // 3) % 256 for y in range(400) for x in range(8)]
    paletted(8, 400, px, spread_palette(29)).save(os.path.join(out, "pil-8x400.pcx"))


def im_samples(out, scratch):
    def convert(args, name):
        subprocess.run(["convert", *args, "-colors", "256", "-type", "Palette",
                        "pcx:" + os.path.join(out, name)], check=True)

    convert(["-size", "320x200", "-seed", "7", "plasma:fractal"], "im-320x200-plasma.pcx")

    # A new colour in every column.
    im = Image.new("RGB", (66, 9))
    for x in range(66):
        for y in range(9):
            im.putpixel((x, y), (x * 3, 255 - x * 2, (x * 7 + (y > 4) * 40) % 256))
    src = os.path.join(scratch, "paddle.png")
    im.save(src)
    convert([src], "im-66x9-paddle.pcx")

    # A font sheet's shape: one row of glyphs, grey edges.
    im = Image.new("RGB", (1600, 27), (0, 0, 40))
    draw = ImageDraw.Draw(im)
    for i, ch in enumerate("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:!?-"):
        draw.text((i * 38 + 4, 4), ch * 3, fill=(255, 220, 60))
        draw.rectangle((i * 38 + 2, 20, i * 38 + 30, 22), fill=(i * 6, 90, 200))
    src = os.path.join(scratch, "font.png")
    im.save(src)
    convert([src, "-blur", "0x0.6"], "im-1600x27-font.pcx")


def header(w, h):
    b = bytearray(128)
    b[0:4] = bytes([10, 5, 1, 8])
    b[8:10] = (w - 1).to_bytes(2, "little")
    b[10:12] = (h - 1).to_bytes(2, "little")
    b[65] = 1
    b[66:68] = w.to_bytes(2, "little")
    return b


def encode_row(row):
    """Runs of at most 63 within the row; a lone value of 192 or more as C1 v."""
    out, i = bytearray(), 0
    while i < len(row):
        n = 1
        while i + n < len(row) and row[i + n] == row[i] and n < 63:
            n += 1
        if n > 1 or row[i] >= 0xC0:
            out += bytes([0xC0 | n, row[i]])
        else:
            out.append(row[i])
        i += n
    return out


def adv_samples(out):
    # The file ends on a run code: its data byte reads as 255, and so does
    # every pixel after it.
    rows = [[(x // 9 + y) % 250 for x in range(320)] for y in range(10)]
    data = b"".join(encode_row(r) for r in rows)
    data += encode_row([17] * 5 + [200] + [3])
    data += bytes([0xC5])
    shown = [p for r in rows for p in r] + [17] * 5 + [200, 3]
    idx = bytes(shown) + b"\xff" * (BUFFER - len(shown))
    path = os.path.join(out, "adv-trunc-midrun.pcx")
    f = header(320, 200) + data
    with open(path, "wb") as fh:
        fh.write(f)
    record(path, idx, f[-768:])

    # A header of 400 x 400, well coded: only the first 64000 pixels fit.
    pal = spread_palette(47)
    rows = [[(x // 7 + y * 3) % 256 if x % 50 else 192 + y % 64 for x in range(400)] for y in range(400)]
    f = header(400, 400) + b"".join(encode_row(r) for r in rows) + b"\x0c" + pal
    path = os.path.join(out, "adv-400x400.pcx")
    with open(path, "wb") as fh:
        fh.write(f)
    record(path, bytes(p for r in rows for p in r)[:BUFFER], pal)


def make(out):
    os.makedirs(out, exist_ok=True)
    pil_samples(out)
    with tempfile.TemporaryDirectory() as scratch:
        im_samples(out, scratch)
    for name in sorted(os.listdir(out)):
        if name.endswith(".pcx") and not name.startswith("adv-"):
            record_tool_made(os.path.join(out, name))
    adv_samples(out)


def main(argv):
    if len(argv) == 3 and argv[1] == "make":
        make(argv[2])
    elif len(argv) in (3, 5) and argv[1] == "decode":
        w, h, idx, pal = decode(argv[2])
        print(w, h)
        if len(argv) == 5:
            with open(argv[3], "wb") as f:
                f.write(idx)
            with open(argv[4], "wb") as f:
                f.write(pal)
    elif len(argv) >= 3 and argv[1] == "dump":
        dump(argv[2:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
