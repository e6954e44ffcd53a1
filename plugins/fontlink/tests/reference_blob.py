#!/usr/bin/python3
# The flattened reference expected for a family name and its font file:
# fontTools reads the table directory, the digests are FNV-1a 64 written
# here.
import struct
import sys

from fontTools.ttLib import TTFont


def fnv(data):
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h ^ b) * 0x100000001B3) % (1 << 64)
    return h


def digest(font, tags):
    present = [font.reader[t] for t in tags if t in font.reader]
    return fnv(b"".join(present)) if present else 0


name, path = sys.argv[1].encode("mac_roman"), sys.argv[2]
font = TTFont(path)
blob = b"FNSr" + struct.pack(">HB", 1, len(name)) + name + b"true"
blob += struct.pack(">H", font["maxp"].numGlyphs)
blob += struct.pack(">4Q", digest(font, ["cmap"]), digest(font, ["hhea", "hmtx"]),
                    digest(font, ["kern", "GPOS"]), digest(font, ["post"]))
sys.stdout.buffer.write(blob)
