#!/usr/bin/env python3
"""Writes src/graphics/FontTable.cpp, the engine's built-in 8 by 14 bitmap font
for the 256 codes of the IBM PC character set (code page 437), from an X11
bitmap font in PCF form.

The table was generated once from the Terminus Font 8x14 (package
xfonts-terminus, file ter-u14n_unicode.pcf.gz) and is then kept as source;
run this again only to regenerate it:

    tools/imagedump/make_font_table.py [font.pcf.gz] > src/graphics/FontTable.cpp

Layout of the table: 16 bytes per glyph, glyph c at byte 16 * c, one byte per
row from the top, bit 7 the leftmost of the 8 columns. Rows 0 to 13 hold the
design; rows 14 and 15 stay empty.
"""
import gzip
import struct
import sys

DEFAULT_FONT = "/usr/share/fonts/X11/misc/ter-u14n_unicode.pcf.gz"

# The symbols that code page 437 shows for the control codes 0x01 to 0x1F and
# 0x7F; Python's cp437 codec maps those codes to the controls themselves.
CONTROL_SYMBOLS = [
    None, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
]


def code_point(code):
    """The Unicode code point that code page 437 draws for a byte; None for
    the blank glyphs (0x00, 0x20 and 0xFF are drawn empty)."""
    if code < 0x20:
        return CONTROL_SYMBOLS[code]
    if code == 0x7F:
        return 0x2302
    if code == 0xFF:
        return None
    return ord(bytes([code]).decode("cp437"))


class PcfFont:
    PROPERTIES, ACCELERATORS, METRICS, BITMAPS = 1, 2, 4, 8
    BDF_ENCODINGS, BDF_ACCELERATORS = 32, 256

    def __init__(self, data):
        if data[:4] != b"\x01fcp":
            raise ValueError("not a PCF font")
        (count,) = struct.unpack_from("<I", data, 4)
        self.data = data
        self.tables = {}
        for i in range(count):
            kind, fmt, size, offset = struct.unpack_from("<IIII", data, 8 + 16 * i)
            self.tables[kind] = (fmt, size, offset)
        self._read_accelerators()
        self._read_metrics()
        self._read_bitmaps()
        self._read_encodings()

    def _table(self, kind):
        fmt, size, offset = self.tables[kind]
        (fmt_inner,) = struct.unpack_from("<I", self.data, offset)
        big = bool(fmt_inner & 4)
        return fmt_inner, ">" if big else "<", offset + 4

    def _read_accelerators(self):
        kind = self.BDF_ACCELERATORS if self.BDF_ACCELERATORS in self.tables else self.ACCELERATORS
        fmt, e, pos = self._table(kind)
        # 8 bytes of flags, then font ascent and descent.
        self.ascent, self.descent = struct.unpack_from(e + "ii", self.data, pos + 8)

    def _read_metrics(self):
        fmt, e, pos = self._table(self.METRICS)
        self.metrics = []
        if fmt & 0x100:  # compressed metrics: five biased bytes per glyph
            (n,) = struct.unpack_from(e + "H", self.data, pos)
            pos += 2
            for i in range(n):
                lsb, rsb, width, asc, desc = (b - 0x80 for b in self.data[pos:pos + 5])
                self.metrics.append((lsb, rsb, width, asc, desc))
                pos += 5
        else:
            (n,) = struct.unpack_from(e + "I", self.data, pos)
            pos += 4
            for i in range(n):
                lsb, rsb, width, asc, desc, _ = struct.unpack_from(e + "hhhhhH", self.data, pos)
                self.metrics.append((lsb, rsb, width, asc, desc))
                pos += 12

    def _read_bitmaps(self):
        fmt, e, pos = self._table(self.BITMAPS)
        (n,) = struct.unpack_from(e + "I", self.data, pos)
        self.offsets = struct.unpack_from(e + "%dI" % n, self.data, pos + 4)
        sizes = struct.unpack_from(e + "4I", self.data, pos + 4 + 4 * n)
        self.pad = 1 << (fmt & 3)
        self.msbit_first = bool(fmt & 8)
        self.bits_start = pos + 4 + 4 * n + 16
        self.bits_size = sizes[fmt & 3]

    def _read_encodings(self):
        fmt, e, pos = self._table(self.BDF_ENCODINGS)
        min2, max2, min1, max1, _default = struct.unpack_from(e + "hhhhh", self.data, pos)
        cols = max2 - min2 + 1
        rows = max1 - min1 + 1
        indices = struct.unpack_from(e + "%dH" % (cols * rows), self.data, pos + 10)
        self.encoding = {}
        for r in range(rows):
            for c in range(cols):
                index = indices[r * cols + c]
                if index != 0xFFFF:
                    self.encoding[((min1 + r) << 8) | (min2 + c)] = index

    def rows(self, cp, cell_width, cell_height):
        """The glyph of a code point as cell_height row bytes, bit 7 leftmost."""
        index = self.encoding[cp]
        lsb, rsb, _width, asc, desc = self.metrics[index]
        w = rsb - lsb
        h = asc + desc
        stride = ((w + 7) // 8 + self.pad - 1) // self.pad * self.pad
        start = self.bits_start + self.offsets[index]
        out = [0] * cell_height
        for y in range(h):
            row_y = self.ascent - asc + y
            if not 0 <= row_y < cell_height:
                raise ValueError("glyph U+%04X leaves the cell" % cp)
            for x in range(w):
                byte = self.data[start + y * stride + x // 8]
                bit = (byte >> (7 - x % 8)) & 1 if self.msbit_first else (byte >> (x % 8)) & 1
                col = lsb + x
                if bit:
                    if not 0 <= col < cell_width:
                        raise ValueError("glyph U+%04X leaves the cell" % cp)
                    out[row_y] |= 0x80 >> col
        return out


def label(code):
    cp = code_point(code)
    if cp is None:
        return "blank"
    if 0x20 < cp < 0x7F and chr(cp) not in "\\*/":
        return "'%s'" % chr(cp)
    return "U+%04X" % cp


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_FONT
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:2] == b"\x1f\x8b":
        raw = gzip.decompress(raw)
    font = PcfFont(raw)
    if font.ascent + font.descent != 14:
        raise SystemExit("the font is not 14 rows high")

    out = sys.stdout
    out.write("// Generated by tools/imagedump/make_font_table.py; the table is kept as source.\n")
    out.write("// The glyphs are derived from the Terminus Font 8x14, Copyright (c) 2010-2014\n")
    out.write("// Dimitar Toshkov Zhekov, under the SIL Open Font License 1.1.\n")
    out.write("//\n")
    out.write("// Code page 437: 16 bytes a glyph, one byte a row from the top, bit 7 the\n")
    out.write("// leftmost column; rows 14 and 15 are empty.\n")
    out.write('#include "graphics/Font.h"\n\n')
    out.write("const u8 BitmapFontGlyphs[kBitmapFontTableSize] = {\n")
    for code in range(256):
        cp = code_point(code)
        rows = [0] * 16 if cp is None else font.rows(cp, 8, 16)
        if rows[14] or rows[15]:
            raise SystemExit("glyph 0x%02X uses rows 14 or 15" % code)
        hexes = ", ".join("0x%02X" % r for r in rows)
        out.write("    %s, // 0x%02X %s\n" % (hexes, code, label(code)))
    out.write("};\n")


if __name__ == "__main__":
    main()
