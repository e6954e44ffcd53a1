#!/usr/bin/python3
# Packs a word-set file with Python's struct, independently of the plug-in:
#   pack_wordset.py MARKER VERSION CLASSES NAME [CLASS ...]
# MARKER is a hex word ("4d4d", or "none" for the marker-less form); each
# CLASS is a comma-separated word list ("" for an empty class). Each class
# record is padded to an even offset of the block. Prints the file in hex.
import struct
import sys

marker, version, classes, name = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4].encode('mac_roman')
out = b'' if marker == 'none' else struct.pack('>H', int(marker, 16))
out += struct.pack('>hhh', version, classes, 0) + struct.pack('>B', len(name)) + name
block = b''
for words in sys.argv[5:]:
    ws = [w.encode('mac_roman') for w in words.split(',')] if words else []
    block += struct.pack('>h', len(ws)) + b''.join(struct.pack('>B', len(w)) + w for w in ws)
    if len(block) % 2:
        block += b'\0'
print((out + block).hex())
