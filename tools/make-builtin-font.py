#!/usr/bin/env python3
"""Writes Source/Library/Main/VdFontBuiltinData.cpp: the built-in 8 x 16 fallback font.

The glyph picture is converted once from the bitmap font vgafix.fon of Debian's fonts-wine
package (/usr/share/wine/fonts/vgafix.fon, licence LGPL-2.1-or-later, see
/usr/share/doc/fonts-wine/copyright). Its 8 x 15 glyphs sit on the top 15 rows of each 8 x 16
cell. Characters the file does not have, and the control codes, stay empty.

Run: python3 tools/make-builtin-font.py [path of vgafix.fon]
"""
import base64
import os
import struct
import sys

SOURCE = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/wine/fonts/vgafix.fon"
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "Source", "Library", "Main", "VdFontBuiltinData.cpp")


def encode_lz(data):
    """The library's LZ block: a 9-byte head (sizes, key byte), literals and back references."""
    counts = [0] * 256
    for b in data:
        counts[b] += 1
    key = counts.index(min(counts))
    out = bytearray(9)
    i = 0
    n = len(data)
    while i < n:
        best_len, best_back = 0, 0
        for j in range(max(0, i - 4096), i):
            length = 0
            while i + length < n and length < 8191 + 4 and data[j + length] == data[i + length]:
                length += 1
            if length > best_len:
                best_len, best_back = length, i - j
        distance = best_back - 1
        dbytes = 1 if distance < 0x100 else 2 if distance < 0x10000 else 3
        cost = 2 + dbytes + (1 if best_len - 4 >= 32 else 0)
        if best_len >= 4 and best_len > cost:
            length = best_len - 4
            c = ((length & 31) << 3) | (dbytes - 1)
            if length >= 32:
                c |= 4
            out.append(key)
            out.append(c if c < key else c + 1)
            if length >= 32:
                out.append(length >> 5)
            out += distance.to_bytes(dbytes, "little")
            i += best_len
        else:
            out.append(data[i])
            if data[i] == key:
                out.append(key)
            i += 1
    struct.pack_into("<IIB", out, 0, n, len(out), key)
    return bytes(out)


def base64_with_size(data):
    """The library's base64 text: six characters of size, then the data."""
    size = struct.pack("<I", len(data))
    head = base64.b64encode(size[:3]).decode() + base64.b64encode(size[3:4]).decode()[:2]
    return head + base64.b64encode(data).decode().rstrip("=")


def read_fnt(path):
    """The glyph columns of the first FNT resource of a .fon file: {code: 15 row bytes}."""
    d = open(path, "rb").read()
    # The font directory repeats each header without its tables; the font itself is the
    # candidate whose character table holds 8-pixel widths.
    at = d.find(b"Copyright")
    while at >= 0:
        s = at - 6
        version = struct.unpack_from("<H", d, s)[0]
        table = s + (148 if version == 0x300 else 118)
        if version in (0x200, 0x300) and struct.unpack_from("<H", d, table)[0] == 8:
            break
        at = d.find(b"Copyright", at + 1)
    height = struct.unpack_from("<H", d, s + 88)[0]
    first, last = d[s + 95], d[s + 96]
    table = s + (148 if version == 0x300 else 118)
    glyphs = {}
    for code in range(first, last + 1):
        if version == 0x300:
            width, offset = struct.unpack_from("<HI", d, table + (code - first) * 6)
        else:
            width, offset = struct.unpack_from("<HH", d, table + (code - first) * 4)
        if width != 8:
            continue
        glyphs[code] = d[s + offset : s + offset + height]
    return glyphs, height


def main():
    glyphs, height = read_fnt(SOURCE)
    picture = bytearray(128 * 128 // 8)  # 128 x 128 pixels, one bit each, rows of 16 bytes
    for code in range(0x21, 0x7F):
        rows = glyphs.get(code)
        if not rows:
            continue
        gx, gy = code % 16, code // 16
        for r in range(min(height, 16)):
            picture[(gy * 16 + r) * 16 + gx] = rows[r]
    packed_picture = encode_lz(bytes(picture))
    picture_text = base64_with_size(packed_picture)

    # The font data image: no glyphs of its own (the image glyphs carry them), 8 x 16 metrics.
    header = bytearray(412 - 24)
    name = "Builtin8x16".encode("utf-16-le")
    header[0 : len(name)] = name
    metrics = struct.pack("<HHHHBBHHHhH", 6, 16, 16, 0, 0, 0, 8, 0, 0xFFFF, 13, 0)
    header[256 : 256 + len(metrics)] = metrics
    packed_header = encode_lz(bytes(header))
    prefix = b"FNTF" + struct.pack("<HHIIII", 1, 0, 24 + len(packed_header), 0, 0, 0)
    image = prefix + packed_header

    def c_bytes(data):
        lines = []
        for k in range(0, len(data), 16):
            lines.append("    " + ", ".join("0x%02x" % b for b in data[k : k + 16]) + ",")
        return "\n".join(lines)

    def c_text(text):
        return "\n".join('    "%s"' % text[k : k + 96] for k in range(0, len(text), 96))

    with open(OUT, "w") as f:
        f.write("// The built-in fallback font, written by tools/make-builtin-font.py: do not edit.\n")
        f.write("// Glyph picture converted from vgafix.fon of Debian's fonts-wine package (LGPL-2.1-or-later).\n")
        f.write('#include "VdFont.h"\n\nnamespace VaDed {\n\n')
        f.write("// A font data image without glyphs of its own: 8 x 16 metrics, its header block packed.\n")
        f.write("const uint8_t BuiltinFontImage[] = {\n%s\n};\n" % c_bytes(image))
        f.write("const int BuiltinFontImageSize = %d;\n\n" % len(image))
        f.write("// 16 x 8 glyphs of 8 x 16 pixels, one bit per pixel (set = ink), rows of 16 bytes; packed,\n")
        f.write("// then in base64 with its size in front.\n")
        f.write("const char BuiltinFontPicture[] =\n%s;\n\n}  // namespace VaDed\n" % c_text(picture_text))
    print("image %d bytes, picture text %d characters" % (len(image), len(picture_text)))


main()
