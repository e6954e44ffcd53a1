#!/usr/bin/python3
# Packs the export settings record with every field set, big-endian, with
# Python's struct alone, and prints it as hex: the tests compare the
# plug-in's stored record with it. The values are the tests' (FullRecord in
# DocSettingsTest.cpp).
import struct

def pstr(text):
    return bytes([len(text)]) + text.encode('mac_roman')

fields = [514, 5, bytes(range(1, 13)), 0xA5, 0x5A, 0x1234]
fields += [pstr('Info %d' % i) for i in range(4)]
fields += [0x00960000, 1, 17, 18, 0xE0, 0x7F]
fields += [0x012C0000, -2, 16, 32, 0xC0, 0x01]
fields += [0x04B00000, 3, 20, 48, 0x80, 0x02]
fields += [b'\x31\x32', 0xF1, 0x3B, 0x00008000, bytes(range(200, 220))]
fields += [bytes((i * 7) & 0xFF for i in range(256)), 0x9B, 0xC7, 0x87, 0xC0]
fields += [0x000A8000, 0x00120000, 0x00014000, 0x00024000, 0x00034000, 0x00044000, -3, 3, bytes(range(100, 122))]
fields += [1, pstr('Bookmarks')]

layout = '>hh12sBBh' + '64s' * 4 + 'ihhhBB' * 3 + '2sBBi20s' + '256sBBBBiiiiiihh22s' + 'i32s'
record = struct.pack(layout, *fields)
assert len(record) == 686
print(record.hex())
