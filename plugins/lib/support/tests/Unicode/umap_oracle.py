#!/usr/bin/python3
"""Prints what Python's codecs make of the code space of one 'UMAP' table.

  umap_oracle.py to   TABLE   lines "code unit": every code the codec decodes
                              to one BMP character
  umap_oracle.py from TABLE   lines "unit code": every BMP character the codec
                              encodes in one or two bytes
  umap_oracle.py text CODEC   two lines: a text as UTF-16-LE, and its bytes in
                              CODEC (iso2022_jp or utf-8), both in hexadecimal

Codes are written as the table keys them (hexadecimal): a byte, a lead byte
times 256 plus the trail byte, JIS X 0208 in 7-bit form, JIS X 0212 by the
two bytes after 8F.
"""
import random
import sys

SINGLE = {30101: 'mac_roman', 30100: 'mac_roman', 30115: 'iso8859_7', 30114: 'iso8859_7',
          30117: 'mac_cyrillic', 30123: 'mac_latin2', 30124: 'mac_latin2',
          30125: 'iso8859_9', 30126: 'iso8859_9', 30105: 'cp1252', 30104: 'cp1252'}
DOUBLE = {30103: 'shift_jis', 30102: 'shift_jis', 30111: 'big5', 30110: 'big5',
          30109: 'euc_kr', 30108: 'euc_kr', 30119: 'cp949', 30118: 'cp949',
          30107: 'gb2312', 30106: 'gb2312'}


def decode(codec, b):
    try:
        s = b.decode(codec)
    except UnicodeDecodeError:
        return None
    return ord(s) if len(s) == 1 and ord(s) <= 0xFFFF else None


def to_map(table):
    if table in SINGLE:
        for b in range(256):
            yield b, decode(SINGLE[table], bytes([b]))
    elif table in DOUBLE:
        codec = DOUBLE[table]
        for b in range(256):
            yield b, decode(codec, bytes([b]))
            for t in range(256):
                yield b * 256 + t, decode(codec, bytes([b, t]))
    elif table == 30120:
        for b in range(256):
            if b < 0x80:
                yield b, b
            elif 0xA1 <= b <= 0xDF:
                yield b, decode('euc_jp', bytes([0x8E, b]))
        for r in range(0x21, 0x7F):
            for c in range(0x21, 0x7F):
                yield r * 256 + c, decode('euc_jp', bytes([r | 0x80, c | 0x80]))
    elif table == 30121:
        for r in range(0xA1, 0xFF):
            for c in range(0xA1, 0xFF):
                yield r * 256 + c, decode('euc_jp', bytes([0x8F, r, c]))
    else:
        sys.exit('no codec for table %d' % table)


def from_map(table):
    codec = SINGLE.get(table) or DOUBLE.get(table)
    if not codec:
        sys.exit('no codec for table %d' % table)
    for u in range(0x10000):
        if 0xD800 <= u <= 0xDFFF:
            continue
        try:
            b = chr(u).encode(codec)
        except UnicodeEncodeError:
            continue
        if len(b) == 1:
            yield u, b[0]
        elif len(b) == 2:
            yield u, b[0] * 256 + b[1]


def text(codec):
    rnd = random.Random(67)
    if codec == 'iso2022_jp':
        # Every JIS X 0208 character, in runs between ASCII words and line
        # ends. Yen and overline are left out: Python writes them in JIS-Roman
        # (ESC ( J), which here reads as ASCII.
        chars = [c for c in (decode('euc_jp', bytes([r, k])) for r in range(0xA1, 0xFF)
                             for k in range(0xA1, 0xFF)) if c is not None]
        rnd.shuffle(chars)
        parts = []
        while chars:
            n = rnd.randint(1, 40)
            parts.append(''.join(map(chr, chars[:n])))
            chars = chars[n:]
            parts.append(rnd.choice([' ', 'abc', '\n', '~', '\\', '12 ']))
        t = ''.join(parts)
    else:
        ranges = [(0x20, 0x7E), (0xA0, 0x7FF), (0x800, 0xD7FF), (0xE000, 0xFFFF), (0x10000, 0x10FFFF)]
        t = ''.join(chr(rnd.randint(*rnd.choice(ranges))) for _ in range(20000))
    sys.stdout.write(t.encode('utf-16-le').hex() + '\n' + t.encode(codec).hex() + '\n')


def main():
    if sys.argv[1] == 'text':
        text(sys.argv[2])
        return
    direction, table = sys.argv[1], int(sys.argv[2])
    pairs = to_map(table) if direction == 'to' else from_map(table)
    out = sys.stdout
    for k, v in pairs:
        if v is not None:
            out.write('%x %x\n' % (k, v))


main()
