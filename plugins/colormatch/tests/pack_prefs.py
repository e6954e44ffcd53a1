#!/usr/bin/python3
# Packs the colour preference items with Python's struct, independently of
# the plug-in's codecs, and prints them in hex: the document header, a
# class-defaults entry and the box header, big-endian ('>') unless the first
# argument is '<' (a block written on a little-endian host).
#   pack_prefs.py ORDER header VERSION DISPLAY FLAGS MON COMP SEP LIST USE EXTRA MARK
#   pack_prefs.py ORDER cldef CLASS SOLID PICTURE FLAGS SOLIDINTENT PICTUREINTENT
#   pack_prefs.py ORDER box VERSION FLAGS CLASS SIGNATURE DESC USE FILETYPE INTENT
import struct
import sys

order, kind, *v = sys.argv[1:]
if kind == "header":
    b = struct.pack(order + "iiiHHHHHHHHi8x", int(v[0]), int(v[1]), int(v[2]), int(v[3]), int(v[4]), int(v[5]),
                    int(v[6]), 0, int(v[7]), int(v[8]), int(v[9]), 0)
elif kind == "cldef":
    b = v[0].encode() + struct.pack(order + "HHiHHii", int(v[1]), int(v[2]), int(v[3]), 0, 0, int(v[4]), int(v[5]))
elif kind == "box":
    b = struct.pack(order + "ii", int(v[0]), int(v[1])) + v[2].encode() + struct.pack(
        order + "IHHHHHH", int(v[3]), int(v[4]), int(v[5]), 0, 0, 0, 0) + v[6].encode() + struct.pack(order + "i", int(v[7]))
else:
    sys.exit("unknown item " + kind)
print(b.hex())
