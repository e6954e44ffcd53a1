#!/usr/bin/env python3
"""Writes IgcTiffFax3Tables.inc: the code tables of the CCITT codecs.

The code lists below are those of ITU-T T.4 (one-dimensional run codes,
two-dimensional mode codes) and T.6 (uncompressed mode). From them come
the encoder's tables (code, length, run) and the decoder's direct look-up
tables, indexed by the next bits of the stream (most significant first).

Run:  python3 IgcTiffFax3Gen.py > IgcTiffFax3Tables.inc
A test checks that the committed file is this program's output.
"""

import sys

WHITE_TERM = """
00110101 000111 0111 1000 1011 1100 1110 1111 10011 10100 00111 01000
001000 000011 110100 110101 101010 101011 0100111 0001100 0001000 0010111
0000011 0000100 0101000 0101011 0010011 0100100 0011000 00000010 00000011
00011010 00011011 00010010 00010011 00010100 00010101 00010110 00010111
00101000 00101001 00101010 00101011 00101100 00101101 00000100 00000101
00001010 00001011 01010010 01010011 01010100 01010101 00100100 00100101
01011000 01011001 01011010 01011011 01001010 01001011 00110010 00110011
00110100
""".split()

# Runs 64, 128, ..., 1728.
WHITE_MAKEUP = """
11011 10010 010111 0110111 00110110 00110111 01100100 01100101 01101000
01100111 011001100 011001101 011010010 011010011 011010100 011010101
011010110 011010111 011011000 011011001 011011010 011011011 010011000
010011001 010011010 011000 010011011
""".split()

BLACK_TERM = """
0000110111 010 11 10 011 0011 0010 00011 000101 000100 0000100 0000101
0000111 00000100 00000111 000011000 0000010111 0000011000 0000001000
00001100111 00001101000 00001101100 00000110111 00000101000 00000010111
00000011000 000011001010 000011001011 000011001100 000011001101
000001101000 000001101001 000001101010 000001101011 000011010010
000011010011 000011010100 000011010101 000011010110 000011010111
000001101100 000001101101 000011011010 000011011011 000001010100
000001010101 000001010110 000001010111 000001100100 000001100101
000001010010 000001010011 000000100100 000000110111 000000111000
000000100111 000000101000 000001011000 000001011001 000000101011
000000101100 000001011010 000001100110 000001100111
""".split()

BLACK_MAKEUP = """
0000001111 000011001000 000011001001 000001011011 000000110011
000000110100 000000110101 0000001101100 0000001101101 0000001001010
0000001001011 0000001001100 0000001001101 0000001110010 0000001110011
0000001110100 0000001110101 0000001110110 0000001110111 0000001010010
0000001010011 0000001010100 0000001010101 0000001011010 0000001011011
0000001100100 0000001100101
""".split()

# Runs 1792, 1856, ..., 2560: the same for both colours.
EXTENDED_MAKEUP = """
00000001000 00000001100 00000001101 000000010010 000000010011
000000010100 000000010101 000000010110 000000010111 000000011100
000000011101 000000011110 000000011111
""".split()

EOL = "000000000001"

# Two-dimensional mode codes and their actions.
PASS, HORIZ, UNCOMP, INVALID_2D, EOL_2D = 1, 2, 10, 11, 12
VERTICAL = [  # offset a1 - b1, code
    (-3, "0000010"), (-2, "000010"), (-1, "010"), (0, "1"),
    (1, "011"), (2, "000011"), (3, "0000011"),
]
MODES = [(PASS, "0001"), (HORIZ, "001"), (UNCOMP, "0000001111"),
         (EOL_2D, "0000000")] + [(d + 6, c) for d, c in VERTICAL]

# Uncompressed mode: n white pixels and a black one (action n + 2), five
# white pixels (7), exit after n white pixels (action n + 8, then one bit
# for the colour that follows).
UNCOMP_CODES = [(n + 2, "0" * n + "1") for n in range(5)] + [(7, "000001")] + \
    [(n + 8, "0" * (n + 6) + "1") for n in range(5)]
INVALID_UNCOMP = 14

# One-dimensional actions: 1 invalid, 2 EOL, 3 + run for a terminating
# code, 67 + run / 64 for a make-up code.
INVALID_1D, EOL_1D = 1, 2
WHITE_BITS, BLACK_BITS, MODE_BITS, UNCOMP_BITS = 12, 13, 10, 11


def check_prefix_free(codes, what):
    s = sorted(codes)
    for a, b in zip(s, s[1:]):
        if b.startswith(a):
            sys.exit("%s: %s is a prefix of %s" % (what, a, b))


def run_codes(term, makeup):
    """(run, code) pairs: terminating, make-up to 1728, extended to 2560."""
    assert len(term) == 64 and len(makeup) == 27 and len(EXTENDED_MAKEUP) == 13
    out = [(r, c) for r, c in enumerate(term)]
    out += [(64 * (i + 1), c) for i, c in enumerate(makeup + EXTENDED_MAKEUP)]
    return out


def encode_table(name, codes):
    lines = ["IgcTiffG3TableEntry const %s[109] = {" % name]
    for run, code in codes:
        lines.append("    {%d, 0x%X, %d}," % (len(code), int(code, 2), run))
    lines.append("    {12, 0x1, -1},  // EOL")
    lines += ["    {0, 0x0, -2},"] * 4
    lines.append("};")
    return lines


def decode_table(name, width, entries, invalid, eol=None):
    """Direct table of 2^width entries: (bits << 8) | action."""
    table = [None] * (1 << width)
    for action, code in entries:
        n = len(code)
        assert n <= width
        base = int(code, 2) << (width - n)
        for i in range(1 << (width - n)):
            assert table[base + i] is None, (name, code)
            table[base + i] = (n << 8) | action
    for i in range(1 << width):
        if table[i] is None:
            # An unknown code, or (eol) the zeros that start an EOL. Both
            # count the whole window, so that a stream that ends inside
            # one reads as ending there.
            zeros = width - i.bit_length()
            table[i] = (width << 8) | (eol if eol is not None and zeros >= 11 else invalid)
    lines = ["uint16_t const %s[%d] = {" % (name, 1 << width)]
    for at in range(0, len(table), 12):
        lines.append("    " + " ".join("0x%04X," % v for v in table[at:at + 12]))
    lines.append("};")
    return lines


def one_dim_entries(codes):
    out = []
    for run, code in codes:
        out.append((3 + run if run < 64 else 67 + run // 64, code))
    return out


def main():
    white = run_codes(WHITE_TERM, WHITE_MAKEUP)
    black = run_codes(BLACK_TERM, BLACK_MAKEUP)
    for what, codes in (("white", white), ("black", black)):
        check_prefix_free([c for _, c in codes] + [EOL], what)
    check_prefix_free([c for _, c in MODES], "modes")
    check_prefix_free([c for _, c in UNCOMP_CODES], "uncompressed")

    out = [
        "// Generated by IgcTiffFax3Gen.py from the T.4 and T.6 code lists: do not edit.",
        "// Encoding: 64 terminating codes, 40 make-up codes (64 to 2560), EOL,",
        "// 4 invalid. Decoding: entry = (code bits << 8) | action, indexed by the",
        "// next bits of the stream.",
        "",
    ]
    out += encode_table("IgcTiffFaxWhiteCodes", white) + [""]
    out += encode_table("IgcTiffFaxBlackCodes", black) + [""]
    out += ["constexpr int IgcTiffFaxWhiteBits = %d;" % WHITE_BITS,
            "constexpr int IgcTiffFaxBlackBits = %d;" % BLACK_BITS,
            "constexpr int IgcTiffFaxModeBits = %d;" % MODE_BITS,
            "constexpr int IgcTiffFaxUncompBits = %d;" % UNCOMP_BITS, ""]
    out += decode_table("IgcTiffFaxWhiteDecode", WHITE_BITS, one_dim_entries(white) + [(EOL_1D, EOL)],
                        INVALID_1D, EOL_1D) + [""]
    out += decode_table("IgcTiffFaxBlackDecode", BLACK_BITS, one_dim_entries(black) + [(EOL_1D, EOL)],
                        INVALID_1D, EOL_1D) + [""]
    out += decode_table("IgcTiffFax2DDecode", MODE_BITS, MODES, INVALID_2D) + [""]
    out += decode_table("IgcTiffFaxUncompDecode", UNCOMP_BITS, UNCOMP_CODES, INVALID_UNCOMP)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
