#!/usr/bin/env bash
# Makes the decoder's fixtures in DIR: pictures that ImageMagick draws,
# compressed with LZW by libtiff's tiffcp (and one by ImageMagick's own
# encoder), each with its uncompressed copy "none_<name>.tif" made by
# tiffcp -c none, and the variants whose strips start at odd offsets or hold
# byte-swapped 16-bit words. tiffinfo confirms what each file claims.
# Usage: make_fixtures.sh DIR (does nothing when DIR is up to date).
set -euo pipefail

dir=$1
here=$(cd "$(dirname "$0")" && pwd)
stamp=$(cat "$0" "$here/relocate_strips.py" | md5sum | cut -d' ' -f1)
# Test processes run in parallel: one makes the fixtures, the others wait.
mkdir -p "$(dirname "$dir")"
exec 9>"${dir%/}.lock"
flock 9
[ "$(cat "$dir/stamp" 2>/dev/null || true)" = "$stamp" ] && exit 0
tmp=$(mktemp -d "${dir%/}.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

im() { convert-im6.q16 "$@"; }
# Sources: noise with runs (plasma), so that the table fills and clears.
im -size 61x37 -seed 5 plasma:fractal -depth 8 -compress None src_rgb.tif
im src_rgb.tif -colorspace Gray -depth 8 -compress None src_grey8.tif
im src_rgb.tif -colorspace Gray -depth 16 -compress None src_grey16.tif
im src_rgb.tif \( -size 61x37 gradient: \) -alpha off -compose CopyOpacity -composite -depth 8 -compress None src_rgba.tif
im src_rgb.tif -depth 16 -compress None src_rgb16.tif
im src_rgba.tif -depth 16 -compress None src_rgba16.tif
im src_rgb.tif -colorspace Gray -threshold 50% -type Bilevel -depth 1 -compress None src_bw1.tif
# One repeated value in a column: strings longer than a row and than rows.
im -size 1x300 xc:gray50 -colorspace Gray -depth 8 -compress None src_column.tif

tiffcp -c lzw src_grey8.tif grey8.tif
tiffcp -c lzw src_rgb.tif rgb8.tif
tiffcp -c lzw src_rgba.tif rgba8.tif
tiffcp -c lzw src_bw1.tif bw1.tif
tiffcp -c lzw src_grey16.tif grey16.tif
tiffcp -c lzw:2 src_grey8.tif grey8_pred.tif
tiffcp -c lzw:2 src_rgb.tif rgb8_pred.tif
tiffcp -c lzw:2 src_grey16.tif grey16_pred.tif
tiffcp -B -c lzw:2 src_grey16.tif grey16_pred_big.tif
tiffcp -c lzw:2 src_rgb16.tif rgb16_pred.tif
tiffcp -B -c lzw:2 src_rgb16.tif rgb16_pred_big.tif
tiffcp -c lzw -p separate src_rgba.tif rgba8_planes.tif
# tiffcp separates the planes of 8-bit samples only; ImageMagick's libtiff
# writes the 16-bit ones.
im src_rgba16.tif -interlace Plane -endian MSB -define tiff:predictor=2 -depth 16 -compress LZW rgba16_planes_pred_big.tif
tiffcp -c jpeg src_rgb.tif jpeg.tif
tiffcp -c lzw -p separate src_rgb.tif rgb8_planes.tif
tiffcp -c lzw -r 1 src_rgb.tif rgb8_r1.tif
tiffcp -c lzw -r 7 src_grey8.tif grey8_r7.tif
tiffcp -c lzw -r 37 src_rgb.tif rgb8_onestrip.tif
tiffcp -B -c lzw -r 7 src_rgb.tif rgb8_big.tif
tiffcp -B -c lzw src_grey16.tif grey16_big.tif
tiffcp -c lzw -r 300 src_column.tif column.tif
im src_rgb.tif -type Palette -depth 8 -compress LZW palette.tif
# The depths and sample counts written by both tools, with and without the
# predictor (which neither takes on 1-bit samples; ImageMagick is told
# either way, as it picks one itself for some depths): tc_* by tiffcp, im_*
# by ImageMagick, named <tool>_<bits>_<samples>[_pred]; "pattern" is a
# repeating picture whose strings run longer than eight bytes.
im -size 160x48 pattern:checkerboard -type TrueColor -depth 8 -compress None src_pattern.tif
for bits in 1 8 16; do
  for spp in 1 3 4; do
    [ $bits = 1 ] && [ $spp != 1 ] && continue
    case $bits.$spp in
      1.1) src=src_bw1.tif ;;
      8.1) src=src_grey8.tif ;;
      8.3) src=src_rgb.tif ;;
      8.4) src=src_rgba.tif ;;
      16.1) src=src_grey16.tif ;;
      16.3) src=src_rgb16.tif ;;
      16.4) src=src_rgba16.tif ;;
    esac
    for pred in "" _pred; do
      [ $bits = 1 ] && [ -n "$pred" ] && continue
      tiffcp -c lzw${pred:+:2} $src tc_${bits}_${spp}$pred.tif
      im $src -define tiff:predictor=$([ -n "$pred" ] && echo 2 || echo 1) -depth $bits -compress LZW im_${bits}_${spp}$pred.tif
    done
  done
done
for tool in tc im; do
  for pred in "" _pred; do
    if [ $tool = tc ]; then tiffcp -c lzw${pred:+:2} src_pattern.tif tc_pattern$pred.tif
    else im src_pattern.tif -type TrueColor -define tiff:predictor=$([ -n "$pred" ] && echo 2 || echo 1) -depth 8 -compress LZW im_pattern$pred.tif; fi
  done
done
/usr/bin/python3 "$here/relocate_strips.py" odd rgb8_big.tif rgb8_odd.tif
/usr/bin/python3 "$here/relocate_strips.py" swap grey8_r7.tif grey8_swapped.tif
/usr/bin/python3 "$here/relocate_strips.py" swap-odd grey8_r7.tif grey8_swapped_odd.tif

check() {  # file, then the lines tiffinfo must show
  local f=$1 info
  shift
  info=$(tiffinfo "$f" 2>/dev/null)
  for want in "$@"; do
    grep -qF "$want" <<<"$info" || { echo "$f: tiffinfo lacks \"$want\"" >&2; exit 1; }
  done
}
for f in grey8 rgb8 rgba8 bw1 grey16 grey16_big rgb8_r1 grey8_r7 rgb8_onestrip rgb8_big column palette rgb8_odd; do
  check $f.tif "Compression Scheme: LZW" "Planar Configuration: single image plane"
  if tiffinfo $f.tif 2>/dev/null | grep -q "Predictor"; then
    check $f.tif "Predictor: none"
  fi
  # Big-endian samples stay big-endian in the copy, as the decoded rows are.
  order=$([ "$(head -c 2 $f.tif)" = MM ] && echo -B || echo -L)
  tiffcp $order -c none $f.tif none_$f.tif
done
for f in grey8_pred rgb8_pred; do
  check $f.tif "Compression Scheme: LZW" "Predictor: horizontal differencing 2"
  tiffcp -c none $f.tif none_$f.tif
done
check grey16_pred.tif "Compression Scheme: LZW" "Predictor: horizontal differencing 2" "Bits/Sample: 16"
for f in grey16_pred grey16_pred_big rgb16_pred rgb16_pred_big rgba16_planes_pred_big; do
  check $f.tif "Compression Scheme: LZW" "Predictor: horizontal differencing 2" "Bits/Sample: 16"
  order=$([ "$(head -c 2 $f.tif)" = MM ] && echo -B || echo -L)
  tiffcp $order -c none $f.tif none_$f.tif
done
for f in rgba8_planes rgba16_planes_pred_big; do
  check $f.tif "Planar Configuration: separate image planes" "Extra Samples: 1<unassoc-alpha>"
done
tiffcp -c none rgba8_planes.tif none_rgba8_planes.tif
for f in tc_*.tif im_*.tif; do
  name=${f%.tif}
  case $name in
    *pattern*) bits=8 spp=3 ;;
    *) bits=$(cut -d_ -f2 <<<"$name") spp=$(cut -d_ -f3 <<<"$name") ;;
  esac
  check $f "Compression Scheme: LZW" "Bits/Sample: $bits" "Samples/Pixel: $spp" \
    "Planar Configuration: single image plane"
  if [[ $name == *_pred ]]; then
    check $f "Predictor: horizontal differencing 2"
  elif tiffinfo $f 2>/dev/null | grep -q "Predictor"; then
    check $f "Predictor: none"
  fi
  tiffcp -c none $f none_$f
done
check jpeg.tif "Compression Scheme: JPEG"
check rgb8_planes.tif "Compression Scheme: LZW" "Planar Configuration: separate image planes"
tiffcp -c none rgb8_planes.tif none_rgb8_planes.tif
check rgba8.tif "Extra Samples: 1<unassoc-alpha>"
check palette.tif "Photometric Interpretation: palette color"
check bw1.tif "Bits/Sample: 1"
check grey16.tif "Bits/Sample: 16"
check grey8_r7.tif "Rows/Strip: 7"
check rgb8_r1.tif "Rows/Strip: 1"
check column.tif "Image Width: 1 Image Length: 300"
for f in grey8_swapped grey8_swapped_odd; do check $f.tif "Compression Scheme: LZW"; done
rm -f src_*.tif

# Damaged files of a few hundred bytes, written by hand: "claims_909mb"
# claims a 20000 x 15150 RGB picture (909 MB) with 16 bytes of bad LZW
# data; "strips_past_end" has a strip that starts past the file's end.
/usr/bin/python3 - <<'PY'
import struct

def tiff(name, width, height, offset, count, data):
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 3, 8 + 2 + 10 * 12 + 4),
               (259, 3, 1, 5), (262, 3, 1, 2), (273, 4, 1, offset), (277, 3, 1, 3),
               (278, 4, 1, height), (279, 4, 1, count), (284, 3, 1, 1)]
    out = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries))
    for tag, kind, n, value in entries:
        out += struct.pack("<HHI", tag, kind, n) + (struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value))
    out += struct.pack("<I", 0) + struct.pack("<HHH", 8, 8, 8)
    out += data
    out += bytes(274 - len(out)) if len(out) < 274 else b""
    with open(name, "wb") as f:
        f.write(out)

header = 8 + 2 + 10 * 12 + 4 + 6
tiff("claims_909mb.tif", 20000, 15150, header, 16, bytes(range(0x90, 0xA0)))
tiff("strips_past_end.tif", 16, 4, 4096, 192, b"")
PY
check claims_909mb.tif "Image Width: 20000 Image Length: 15150" "Compression Scheme: LZW"

echo "$stamp" > stamp
rm -rf "$dir"
mv -T "$tmp" "$dir"
trap - EXIT
