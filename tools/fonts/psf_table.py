#!/usr/bin/env python3
"""Turns PSF console fonts into C++ glyph tables indexed by ISO 8859-1 code.

usage: psf_table.py OUT.cpp NAME=FONT.psf.gz ...

Each NAME becomes `extern const unsigned char NAME[256][H]`, one byte per
row, the leftmost pixel in bit 7. Code c takes the glyph the font's Unicode
table gives to U+00cc; codes without a printable Latin-1 character (the C0
and C1 controls, DEL) take the font's replacement glyph. A font lacking any
printable Latin-1 character is refused, so the table never silently shows
the wrong letter.
"""
import gzip
import struct
import sys


def read_psf(path):
    with gzip.open(path) if path.endswith(".gz") else open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x36\x04":  # PSF 1: always 8 pixels wide
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        if not mode & 6:
            sys.exit(f"{path}: no Unicode table")
        size, offset, width = height, 4, 8
        glyphs = [data[offset + i * size:offset + (i + 1) * size] for i in range(count)]
        table, codes, g, i = data[offset + count * size:], {}, 0, 0
        while g < count and i + 1 < len(table):
            (u,) = struct.unpack_from("<H", table, i)
            i += 2
            if u == 0xFFFF:
                g += 1
            elif u == 0xFFFE:  # sequences follow: only single code points count
                while i + 1 < len(table) and struct.unpack_from("<H", table, i)[0] != 0xFFFF:
                    i += 2
            else:
                codes.setdefault(u, g)
    elif data[:4] == b"\x72\xb5\x4a\x86":  # PSF 2
        _, _, header, flags, count, size, height, width = struct.unpack_from("<8I", data)
        if not flags & 1:
            sys.exit(f"{path}: no Unicode table")
        if width != 8:
            sys.exit(f"{path}: {width} pixels wide, only 8 is supported")
        glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
        codes = {}
        for g, entry in enumerate(data[header + count * size:].split(b"\xff")[:count]):
            for ch in entry.split(b"\xfe")[0].decode("utf-8", "replace"):
                codes.setdefault(ord(ch), g)
    else:
        sys.exit(f"{path}: not a PSF font")
    return width, height, glyphs, codes


def table(name, path):
    width, height, glyphs, codes = read_psf(path)
    printable = [c for c in range(0x20, 0x100) if not 0x7F <= c <= 0x9F]
    missing = [f"U+{c:04X}" for c in printable if c not in codes]
    if missing:
        sys.exit(f"{path}: no glyph for {' '.join(missing)}")
    fallback = codes.get(0xFFFD, codes[ord("?")])
    lines = [f"// {path.rsplit('/', 1)[-1]}: {width} x {height}",
             f"extern const unsigned char {name}[256][{height}];",
             f"const unsigned char {name}[256][{height}] = {{"]
    for c in range(256):
        g = glyphs[codes[c]] if c in printable else glyphs[fallback]
        lines.append("    {" + ", ".join(f"0x{b:02x}" for b in g[:height]) + f"}},  // {c:02x}")
    lines.append("};")
    return "\n".join(lines)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out = ["// Generated at build time by tools/fonts/psf_table.py; do not edit.", ""]
    for arg in sys.argv[2:]:
        name, _, path = arg.partition("=")
        out += [table(name, path), ""]
    text = "\n".join(out)
    try:
        with open(sys.argv[1]) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(sys.argv[1], "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
