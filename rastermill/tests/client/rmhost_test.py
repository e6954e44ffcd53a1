#!/usr/bin/python3
# Drives rmhost as a host would and checks what it prints, its exit status
# and the files it writes against Pillow's reading of the same images.
#
#   rmhost_test.py RMHOST WORKERS CASE
#
# Each case makes its fixtures with Pillow in a scratch directory of its own.

import os
import subprocess
import sys
import tempfile

from PIL import Image

RMHOST, WORKERS, CASE = sys.argv[1], sys.argv[2], sys.argv[3]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def run_full(script, workers=None, env=None):
    args = [RMHOST]
    args += ['--workers', str(WORKERS if workers is None else workers)]
    args += ['-e', script]
    p = subprocess.run(args, capture_output=True, text=True, timeout=100, env=env)
    if p.stderr.strip() and 'rmhost:' not in p.stderr:
        # Sanitizer reports land here.
        failures.append('stderr: ' + p.stderr[-4000:])
    return p.returncode, p.stdout.splitlines(), p.stderr.splitlines()


def run(script, workers=None):
    status, lines, _ = run_full(script, workers)
    return status, lines


def rgb(path):
    return Image.open(path).convert('RGB').tobytes()


def gradient(path, size=(37, 23), **save):
    w, h = size
    im = Image.new('RGB', size)
    im.putdata([((x * 7) % 256, (y * 11) % 256, (x * y) % 256) for y in range(h) for x in range(w)])
    im.save(path, **save)
    return path


def case_main_job(d):
    a = gradient(os.path.join(d, 'a.tif'), dpi=(300, 300))
    out = os.path.join(d, 'out.ppm')
    b = os.path.join(d, 'b.png')
    for workers in (WORKERS, 0):
        for f in (out, b):
            if os.path.exists(f):
                os.remove(f)
        status, lines = run('open %s -1; info; pixels %s; saveas %s 12 0 1 1 -1' % (a, out, b), workers)
        check(status == 0, 'workers %s: exit status %d' % (workers, status))
        check(lines == ['ok',
                        'ok depth 8 transIndex -1 alpha 0 pixelType 0 indexed 0 unSupported 0 layers 0 '
                        'paths 0 clipPath 0',
                        'ok 37 23 8 2553',
                        'ok'], 'workers %s: lines %r' % (workers, lines))
        check(os.path.exists(out) and rgb(out) == rgb(a), 'workers %s: the PPM differs from Pillow' % workers)
        check(os.path.exists(b) and rgb(b) == rgb(a), 'workers %s: the PNG differs from Pillow' % workers)


def case_failure_code(d):
    missing = os.path.join(d, 'missing.tif')
    status, lines = run('open %s -1; size' % missing)
    check(status == 2, 'exit status %d' % status)
    missing_line = 'rc -9: the file named by the path does not exist'
    check(lines == [missing_line], 'lines %r' % lines)
    status, lines = run('info %s' % missing)
    check((status, lines) == (2, [missing_line]), 'info: %d %r' % (status, lines))
    # A failed open says what the engine said, for either verb.
    junk = os.path.join(d, 'junk.tif')
    open(junk, 'wb').write(b'not an image')
    caught = 'rc 1: the operation failed with an engine exception, which was caught; engine: '
    for verb in ('info %s', 'open %s -1'):
        status, lines = run(verb % junk)
        check(status == 2 and len(lines) == 1 and lines[0].startswith(caught) and len(lines[0]) > len(caught),
              '%s: %d %r' % (verb, status, lines))
    # A save-as that cannot open its output says why, as the engine does.
    a = gradient(os.path.join(d, 'a.png'))
    out = os.path.join(d, 'no', 'such', 'dir', 'b.png')
    status, lines = run('open %s -1; saveas %s 12 0 1 1 -1' % (a, out))
    opening = 'rc -8: the save failed opening the output file (or the engine holds that file); engine: '
    check(status == 2 and len(lines) == 2 and lines[1].startswith(opening) and out in lines[1],
          'saveas: %d %r' % (status, lines))
    # A code without an exception behind it has the meaning alone.
    status, lines = run('open %s -1; saveas %s 99 0 1 1 -1' % (a, os.path.join(d, 'c.png')))
    check((status, lines) == (2, ['ok', 'rc -6: the save failed for any other reason; the output file was deleted']),
          'bad type: %d %r' % (status, lines))


def case_exception(d):
    j = os.path.join(d, 'a.jpg')
    Image.new('RGB', (8, 8), (9, 9, 9)).save(j)
    # A JPEG is never saved onto: the save raises.
    status, lines = run('open %s -1; save; size' % j)
    check(status == 3, 'exit status %d' % status)
    check(len(lines) == 2 and lines[0] == 'ok' and lines[1].startswith('exception Save failed.'), 'lines %r' % lines)


def case_failed_read(d):
    # A JPEG of cjpeg's cut at 5 000 bytes: its header opens, its pixels
    # cannot all be read. The read says so through the exception path, and
    # nothing but rmhost's one line per call reaches standard output.
    ppm = gradient(os.path.join(d, 'g.ppm'), size=(300, 200))
    j = os.path.join(d, 'cut.jpg')
    whole = subprocess.run(['cjpeg', '-quality', '90', ppm], capture_output=True, check=True).stdout
    check(len(whole) > 5000, 'the whole JPEG has %d bytes' % len(whole))
    open(j, 'wb').write(whole[:5000])
    out = os.path.join(d, 'out.ppm')
    status, lines = run('open %s -1; pixels %s; size' % (j, out))
    check(status == 3, 'exit status %d' % status)
    check(len(lines) == 2 and lines[0] == 'ok' and lines[1].startswith('exception '), 'lines %r' % lines)
    check(not os.path.exists(out), 'a PPM was written for a failed read')


def case_read_back(d):
    p = gradient(os.path.join(d, 'p.png'))
    raw = os.path.join(d, 'p.raw')
    shown = os.path.join(d, 'p.ppm')
    # A pixel is read from the tiles already made, as a host reads the one
    # under the mouse in the view it shows: the view is shown first. After
    # the raster alone, the view's repair, still under way on a worker, may
    # hold the tile being made again, and nothing is read (1 run in 600 on
    # a loaded machine).
    status, lines = run('open %s -1; raster %s; pixels %s; pixel 3 4; pixel 30 20 0' % (p, raw, shown))
    check(status == 0, 'exit status %d' % status)
    check(len(lines) == 5 and lines[1] == 'ok %d' % (37 * 23 * 3), 'lines %r' % lines)
    check(open(raw, 'rb').read() == rgb(p), 'the raw bytes differ from Pillow')
    im = Image.open(p).convert('RGB')
    for line, xy in zip(lines[3:], [(3, 4), (30, 20)]):
        v = [int(t) for t in line.split()[1:]]
        check(line.startswith('ok ') and len(v) == 7, 'pixel line %r' % line)
        check(tuple(v[:3]) == im.getpixel(xy), 'pixel %r: %r, Pillow %r' % (xy, v[:3], im.getpixel(xy)))
        check(all(0 <= c <= 100 for c in v[3:]), 'CMYK percentages %r' % v[3:])


def case_queries(d):
    c = os.path.join(d, 'c.tif')
    Image.new('CMYK', (5, 3), (128, 0, 255, 64)).save(c, dpi=(300, 150))
    status, lines = run('open %s -1; size; dpi; depth; pixeltype; hastrans; hasalpha; alphacount; undolen; '
                        'GetPixelType' % c)
    check(status == 0, 'exit status %d' % status)
    check(lines == ['ok', 'ok 5 3', 'ok 300 150', 'ok 8', 'ok 1', 'ok 0', 'ok 0', 'ok 0', 'ok 0', 'ok 1'],
          'lines %r' % lines)
    raw = os.path.join(d, 'c.raw')
    status, lines = run('open %s -1; raster %s' % (c, raw))
    check(lines == ['ok', 'ok 60'], 'raster lines %r' % lines)
    check(open(raw, 'rb').read() == bytes([128, 0, 255, 64]) * 15, 'CMYK raw bytes')


def case_views(d):
    a = gradient(os.path.join(d, 'a.tif'))
    craw = os.path.join(d, 'c.raw')
    out = os.path.join(d, 'x.ppm')
    status, lines = run('open %s -1; clone; raster %s; close; view 0; undo 0; clear -1; undolen; free; '
                        'pixels %s; createraster' % (a, craw, out))
    check(status == 0, 'exit status %d' % status)
    # After FreeRasterData with nothing to repair the host gets no buffer.
    check(lines == ['ok', 'ok view 1', 'ok 2553', 'ok', 'ok', 'ok', 'ok', 'ok 0', 'ok', 'ok 37 23 8 0', 'ok'],
          'lines %r' % lines)
    check(open(craw, 'rb').read() == rgb(a), 'the clone serves the image')
    check(not os.path.exists(out), 'no PPM without a buffer')


def case_current_state(d):
    a = gradient(os.path.join(d, 'a.tif'))
    raw = os.path.join(d, 'r.raw')
    # After a rotation the state outgrows the image as opened: the raster
    # verb sizes its block from the current state; a smaller one is refused.
    status, lines = run('open %s -1; Rotate 30 rgb:255,255,255; size; current; raster %s; raster %s 2553'
                        % (a, raw, raw + '2'))
    check(status == 2, 'exit status %d' % status)
    check(len(lines) == 6 and lines[:3] == ['ok', 'ok', 'ok 37 23'], 'lines %r' % lines)
    if len(lines) == 6:
        w, h, bpp, count = [int(t) for t in lines[3].split()[1:]]
        check(w > 37 and h > 23 and bpp == 3 and count == w * h * 3, 'current %r' % lines[3])
        check(lines[4] == 'ok %d' % count, 'raster %r' % lines[4])
        check(os.path.getsize(raw) == count, 'the raw file holds %d bytes' % os.path.getsize(raw))
        check(open(raw, 'rb').read(3) == b'\xff\xff\xff', 'the corner is the white background')
        check(lines[5].startswith('rc -10'), 'small block %r' % lines[5])
        check(not os.path.exists(raw + '2'), 'nothing written for the refused block')


def case_usage(d):
    a = gradient(os.path.join(d, 'a.tif'))
    # Nothing runs when a verb is unknown.
    status, lines = run('open %s -1; bogus' % a)
    check((status, lines) == (1, []), 'unknown verb: %d %r' % (status, lines))
    p = subprocess.run([RMHOST], capture_output=True, text=True, timeout=100)
    check(p.returncode == 1 and 'usage' in p.stderr, 'no arguments: %d' % p.returncode)
    script = os.path.join(d, 'script.txt')
    open(script, 'w').write('# a script file\nopen "%s" -1\nsize ; depth\n' % a)
    p = subprocess.run([RMHOST, '--workers', WORKERS, script], capture_output=True, text=True, timeout=100)
    check((p.returncode, p.stdout.splitlines()) == (0, ['ok', 'ok 37 23', 'ok 8']),
          'script file: %d %r' % (p.returncode, p.stdout))


def case_help(d):
    p = subprocess.run([RMHOST, '--help'], capture_output=True, text=True, timeout=100)
    check(p.returncode == 0, 'exit status %d' % p.returncode)
    text = p.stdout
    for want in ['open PATH RESOLUTION', 'undo COUNT', 'redo COUNT', 'clear COUNT', 'size', 'raster OUT.raw',
                 'saveas PATH TYPE COLORMODE XSCALE YSCALE RESOLUTION', 'GaussianBlur RADIUS', 'Rotate DEGREES',
                 '0 TIFF uncompressed', '1 TIFF LZW', '2 JPEG quality 95', '6 JPEG 40', '7 BMP', '8 EPS', '9 GIF',
                 '10 PICT', '11 PCX', '12 PNG', '13 SCT', '0 the image\'s own', '1 CMYK', '2 RGB', '3 greyscale',
                 '4 black and white', '-9  the file named by the path does not exist',
                 '1 a usage error', '2 a failure code', '3 an engine exception']:
        check(want in text, 'the help lacks %r' % want)
    # Every verb the engine's functions have is listed, under its function's name.
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'Headers', 'client', 'BrmClient.h')
    import re
    for fn in re.findall(r'^BRM_EXPORT [^(]*?\b(\w+)\(', open(header).read(), re.M):
        if fn.startswith('Test_') or fn == 'GetRect':
            continue
        check('[%s]' % fn in text, 'the help lacks %s' % fn)


def case_save_progress(d):
    a = gradient(os.path.join(d, 'a.png'), size=(600, 400))
    b = os.path.join(d, 'b.tif')
    env = dict(os.environ, RMHOST_PROGRESS_AFTER_MS='0')
    status, lines, err = run_full('open %s -1; saveas %s 0 0 1 1 -1' % (a, b), env=env)
    check((status, lines) == (0, ['ok', 'ok']), 'save: %d %r' % (status, lines))
    shown = [int(l[len('rmhost: saving: '):-1]) for l in err if l.startswith('rmhost: saving: ')]
    check(len(shown) >= 1 and shown == sorted(set(shown)) and all(0 < s <= 100 for s in shown),
          'progress %r' % err)
    # A short save says nothing.
    status, lines, err = run_full('open %s -1; saveas %s 12 0 1 1 -1' % (a, os.path.join(d, 'c.png')))
    check(status == 0 and err == [], 'short save: %d %r' % (status, err))


def rgb_with_two_extra_samples(path, w=8, h=6):
    # A little-endian baseline TIFF by hand (Pillow writes no such file):
    # RGB and two extra samples, unassociated alpha and an unspecified one.
    import struct
    spp = 5
    data = bytes(((x * 30) % 256, (y * 40) % 256, 100, (x * y * 9) % 256, 50)[c]
                 for y in range(h) for x in range(w) for c in range(spp))
    bps_at = 8 + len(data)
    ifd_at = bps_at + 2 * spp
    entries = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, spp, bps_at), (259, 3, 1, 1), (262, 3, 1, 2),
               (273, 4, 1, 8), (277, 3, 1, spp), (278, 3, 1, h), (279, 4, 1, len(data)), (284, 3, 1, 1),
               (338, 3, 2, None)]
    out = bytearray(b'II*\x00' + struct.pack('<I', ifd_at)) + data + struct.pack('<5H', *([8] * spp))
    out += struct.pack('<H', len(entries))
    for tag, typ, count, val in entries:
        if tag == 338:
            out += struct.pack('<HHIHH', tag, typ, count, 2, 0)
        elif typ == 3 and count == 1:
            out += struct.pack('<HHIHH', tag, typ, count, val, 0)
        else:
            out += struct.pack('<HHII', tag, typ, count, val)
    out += struct.pack('<I', 0)
    with open(path, 'wb') as f:
        f.write(out)
    return path


def case_dropped_alpha(d):
    # A save keeps one alpha channel: of two it reports the other dropped
    # (a success), of one it reports nothing.
    two = rgb_with_two_extra_samples(os.path.join(d, 'two.tif'))
    out = os.path.join(d, 'out.tif')
    status, lines = run('open %s -1; alphacount; saveas %s 0 0 1 1 -1' % (two, out))
    check(lines[:2] == ['ok', 'ok 2'], 'lines %r' % lines)
    check(len(lines) == 3 and lines[2] == 'rc 2: saved; the image had more than one alpha channel', 'lines %r' % lines)
    check(os.path.exists(out), 'nothing saved')
    status, lines = run('open %s -1; alphacount; saveas %s 0 0 1 1 -1' % (out, os.path.join(d, 'again.tif')))
    check(status == 0 and lines == ['ok', 'ok 1', 'ok'], 'one alpha channel: %d %r' % (status, lines))


CASES = {name[5:]: f for name, f in globals().items() if name.startswith('case_')}

with tempfile.TemporaryDirectory(prefix='rmhost-') as d:
    CASES[CASE](d)

for f in failures:
    print('FAIL:', f)
sys.exit(1 if failures else 0)
