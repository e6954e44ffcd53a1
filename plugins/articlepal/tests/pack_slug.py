#!/usr/bin/python3
"""Packs an articles slug with Python's struct module, as an independent
packer of the stored layout, and prints it as hex.

    pack_slug.py ORDER MARK VERSION [NAME:EXPANDED:ID:UID,UID...]...

ORDER is '>' (big-endian, length-byte names) or '<' (little-endian,
zero-terminated names); VERSION 1 leaves the article ids out
(the ID field is then ignored). A trailing '!' on an article's box list
writes a count one larger than the ids given."""
import struct
import sys

order, mark, version = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
articles = sys.argv[4:]
out = struct.pack(order + "BBhi", mark, 0, version, len(articles))
for a in articles:
    name, expanded, ident, uids = a.split(":")
    extra = uids.endswith("!")
    uids = [int(u) for u in uids.rstrip("!").split(",") if u]
    # The little-endian (Windows) writer keeps the name zero-terminated in
    # its own character set.
    if order == "<":
        field = name.encode("cp1252") + b"\0"
    else:
        field = bytes([len(name)]) + name.encode("mac_roman")
    field += b"\0" * (256 - len(field))
    count = len(uids) + (1 if extra else 0)
    out += field + struct.pack(order + "B3xi", int(expanded), count)
    if version >= 2:
        out += struct.pack(order + "i", int(ident))
    out += struct.pack(order + "%di" % len(uids), *uids)
print(out.hex())
