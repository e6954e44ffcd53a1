#!/usr/bin/python3
"""Packs a style-set slug with Python's struct module, as an independent
packer of the stored layout, and prints it as hex.

    pack_sets.py ORDER FORM NEXTID [ID:WIDTH:SHADE:OFFSET:UNIT:COLOUR:NAME]...

ORDER is '>' (big-endian, length-byte names) or '<' (little-endian,
zero-terminated names); FORM 'current' writes the 8-byte header (marker
byte 1 for '>', 0 for '<'), 'older' only the next id. Width, shade and
offset are 16.16 fixed-point integers."""
import struct
import sys

order, form, next_id = sys.argv[1], sys.argv[2], int(sys.argv[3])
out = b""
if form == "current":
    out += struct.pack(order + "BBh", 1 if order == ">" else 0, 0, 0)
out += struct.pack(order + "i", next_id)
for s in sys.argv[4:]:
    ident, width, shade, offset, unit, colour, name = s.split(":", 6)
    out += struct.pack(order + "iiiihh", int(ident), int(width), int(shade), int(offset), int(unit), int(colour))
    raw = name.encode("mac_roman")
    field = raw + b"\0" if order == "<" else bytes([len(raw)]) + raw
    out += field + b"\0" * (32 - len(field))
print(out.hex())
