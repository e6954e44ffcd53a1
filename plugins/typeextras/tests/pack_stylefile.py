#!/usr/bin/python3
"""Packs a style file with Python's struct module, as an independent packer
of the file layout, and prints it as hex.

    pack_stylefile.py ORDER VERSION [ID:WIDTH:SHADE:OFFSET:UNIT:COLOUR:NAME:COLOURNAME]...
    pack_stylefile.py older [INDEX:WIDTH:SHADE:OFFSET:UNIT:COLOURNAME:NAME]...

The second form packs the older stripe records (114 bytes, big-endian).

ORDER is '>' (mark -1, length-byte names) or '<' (mark 0, zero-terminated
names). Width, shade and offset are 16.16 fixed-point integers."""
import struct
import sys


def field(order, text, size):
    raw = text.encode("mac_roman")
    f = raw + b"\0" if order == "<" else bytes([len(raw)]) + raw
    return f + b"\0" * (size - len(f))


if sys.argv[1] == "older":
    out = b""
    for s in sys.argv[2:]:
        index, width, shade, offset, unit, colour_name, name = s.split(":", 6)
        out += struct.pack(">iiiih", int(index), int(width), int(shade), int(offset), int(unit))
        out += field(">", colour_name, 64) + field(">", name, 32)
    print(out.hex())
    sys.exit(0)

order, version = sys.argv[1], int(sys.argv[2])
out = b"VLoZ" + struct.pack(order + "hh", version, -1 if order == ">" else 0)
for s in sys.argv[3:]:
    ident, width, shade, offset, unit, colour, name, colour_name = s.split(":", 7)
    out += struct.pack(order + "iiiihh", int(ident), int(width), int(shade), int(offset), int(unit), int(colour))
    out += field(order, name, 32) + field(order, colour_name, 64)
print(out.hex())
