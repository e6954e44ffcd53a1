"""Copies a TIFF file with each strip's bytes moved to the file's end and
its StripOffsets (and StripByteCounts) rewritten in place:
  odd       each strip starts at an odd offset (a byte inserted before it)
  swap      each strip's bytes swapped in pairs (padded to even), even offset
  swap-odd  swapped as by swap, at an odd offset
Usage: relocate_strips.py MODE IN OUT"""
import struct
import sys

mode, src, dst = sys.argv[1:4]
data = bytearray(open(src, "rb").read())
order = "<" if data[:2] == b"II" else ">"
(ifd,) = struct.unpack_from(order + "I", data, 4)
(n,) = struct.unpack_from(order + "H", data, ifd)
fields = {}
for i in range(n):
    tag, typ, count, value = struct.unpack_from(order + "HHII", data, ifd + 2 + 12 * i)
    size = {3: 2, 4: 4}[typ] if tag in (273, 279) else 0
    if size:
        at = ifd + 2 + 12 * i + 8 if size * count <= 4 else value
        fields[tag] = (size, count, at)


def read(tag):
    size, count, at = fields[tag]
    fmt = order + ("H" if size == 2 else "I") * count
    return list(struct.unpack_from(fmt, data, at))


def write(tag, values):
    size, count, at = fields[tag]
    struct.pack_into(order + ("H" if size == 2 else "I") * count, data, at, *values)


offsets, counts = read(273), read(279)
out = bytearray(data)
new_offsets, new_counts = [], []
for off, cnt in zip(offsets, counts):
    strip = bytearray(data[off:off + cnt])
    if mode.startswith("swap"):
        if len(strip) % 2:
            strip.append(0)
        strip[0::2], strip[1::2] = strip[1::2], strip[0::2]
    want_odd = mode in ("odd", "swap-odd")
    out.append(0)  # the byte inserted before the strip
    if (len(out) % 2 == 1) != want_odd:
        out.append(0)
    new_offsets.append(len(out))
    new_counts.append(len(strip))
    out += strip
data = out
write(273, new_offsets)
write(279, new_counts)
open(dst, "wb").write(data)
