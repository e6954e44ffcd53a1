#!/usr/bin/python3
"""Reads an export with xml.dom.minidom and compares it with the tree it was
made from (a JSON description written by the test):
  node = ["el", name, {attr: hex}, [nodes]] | ["text", [[hex, script]]]
       | ["comment", hex] | ["pi", hex] | ["cdata", hex]
Hex strings are the item's 8-bit bytes (Mac Roman); text runs name their
script: "roman", or "sjis" for a Japanese run. The third argument says how
a Japanese run arrives: "sjis" (converted from Shift_JIS), "roman"
(converted from Mac Roman as it stands) or "skip" (not compared).
Prints OK, or the first difference, and exits 0 or 1."""
import json
import re
import sys
import xml.dom.minidom as md

data = open(sys.argv[1], 'rb').read()
expected = json.load(open(sys.argv[2]))
japanese = sys.argv[3]
if b'encoding="Shift_JIS"' in data[:80]:
    # expat reads only UTF-8 and UTF-16 of the multi-byte encodings.
    data = data.decode('shift_jis').replace('encoding="Shift_JIS"', 'encoding="UTF-8"', 1).encode('utf-8')
    target = 'shift_jis'
else:
    target = None

CURLY = {'\u201c': '"', '\u201d': '"', '\u2018': "'", '\u2019': "'"}


def clean(s):
    s = ''.join(c for c in s if c >= ' ' or c in '\t\n\r')
    return s.replace('\r\n', '\n').replace('\r', '\n')


def through_target(s):
    return s.encode(target, 'replace').decode(target) if target else s


def references(s):
    # Character references in text stand for their characters.
    def one(m):
        v = int(m.group(1)[1:], 16) if m.group(1)[0] == 'x' else int(m.group(1))
        ok = v in (9, 10, 13) or 0x20 <= v <= 0xD7FF or 0xE000 <= v <= 0xFFFD or 0x10000 <= v <= 0x10FFFF
        return chr(v) if ok else m.group(0)
    return re.sub(r'&#(x[0-9a-fA-F]+|[0-9]+);', one, s)


def roman(h, curly=True, escaped=True):
    s = bytes.fromhex(h).decode('mac_roman')
    if curly:
        s = ''.join(CURLY.get(c, c) for c in s)
    if escaped:
        s = references(s)
    return through_target(clean(s))


def expect(node):
    kind = node[0]
    if kind == 'el':
        return ['el', node[1], {k: roman(v) for k, v in node[2].items()}, [expect(k) for k in node[3]]]
    if kind == 'text':
        out = ''
        for h, script in node[1]:
            if script == 'roman':
                out += roman(h)
            elif japanese == 'sjis':
                out += through_target(clean(bytes.fromhex(h).decode('shift_jis')))
            elif japanese == 'roman':
                out += roman(h, curly=False)
            else:
                out += '\0skip'
        return ['text', out]
    return [kind, roman(node[1], curly=False, escaped=False)]


def merge(nodes):
    out = []
    for n in nodes:
        if n[0] == 'text' and out and out[-1][0] == 'text':
            out[-1] = ['text', out[-1][1] + n[1]]
        else:
            out.append(n)
    return [n for n in out if not (n[0] == 'text' and n[1].strip() == '')]


def actual(node):
    out = []
    for c in node.childNodes:
        if c.nodeType == c.TEXT_NODE:
            out.append(['text', c.data])
        elif c.nodeType == c.CDATA_SECTION_NODE:
            out.append(['cdata', c.data])
        elif c.nodeType == c.COMMENT_NODE:
            out.append(['comment', c.data])
        elif c.nodeType == c.PROCESSING_INSTRUCTION_NODE:
            out.append(['pi', c.target + (' ' + c.data if c.data else '')])
        elif c.nodeType == c.ELEMENT_NODE:
            out.append(['el', c.tagName, dict(c.attributes.items()), actual(c)])
    return merge(out)


def same(a, e, path):
    if e[0] == 'text' and '\0skip' in e[1]:
        return None
    if a[0] != e[0] or (a[0] == 'el' and (a[1] != e[1] or a[2] != e[2])) or (a[0] != 'el' and a[1] != e[1]):
        return '%s: %r != %r' % (path, a[:3], e[:3])
    if a[0] == 'el':
        if len(a[3]) != len(e[3]):
            return '%s/%s: %d children != %d: %r' % (path, a[1], len(a[3]), len(e[3]), a[3])
        for i, (x, y) in enumerate(zip(a[3], e[3])):
            d = same(x, y, '%s/%s[%d]' % (path, a[1], i))
            if d:
                return d
    return None


got = actual(md.parseString(data))
want = merge([expect(n) for n in expected])
problem = same(['el', '', {}, got], ['el', '', {}, want], '')
print(problem or 'OK')
sys.exit(1 if problem else 0)
