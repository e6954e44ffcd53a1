#!/bin/sh
# The comparison of the shipped dictionaries with hunspell, and the speed of
# both, on generated texts (1 MB, 2 % misspelt). Run from a Release build
# folder configured with -DRM_BENCH=ON after building OrthoCompare:
#   plugins/orthocheck/bench/compare.sh BUILD_DIR [WORK_DIR]
set -eu
build=$1
work=${2:-$(mktemp -d)}
tool=$build/plugins/orthocheck/bench/OrthoCompare
dicts=$build/vfroot/Addendix/Dictionaries
ms() { date +%s%N; }
for row in "ngerman 40 70 de_DE" "ogerman 1 3 de_DE-1901" "american-english 22 0 en_US" "british-english 2 2 en_GB"; do
  set -- $row
  list=$1 slot=$2 host=$3 hun=$4
  t=$work/$list.txt
  "$tool" text /usr/share/dict/$list "$t" 1000000 20 7
  "$tool" engine "$dicts" "$slot" "$t" "$work/$list.ortho"
  "$tool" service "$build/vfroot" "$host" "$t" 3
  runs=""
  for i in 1 2 3 4 5; do
    a=$(ms); hunspell -l -i UTF-8 -d "$hun" < "$t" > "$work/$list.hun.all"; b=$(ms)
    runs="$runs $(( (b - a) / 1000000 ))"
  done
  med=$(echo $runs | tr ' ' '\n' | sort -n | sed -n 3p)
  size=$(stat -c %s "$t")
  echo "hunspell $hun: median $med ms, $(awk -v s="$size" -v m="$med" 'BEGIN { printf "%.2f", s / 1000 / m }') MB/s"
  sort -u "$work/$list.hun.all" > "$work/$list.hun"
  sort -u "$work/$list.ortho" -o "$work/$list.ortho"
  sort -u "$t.truth" > "$work/$list.truth"
  tr ' \n' '\n\n' < "$t" | grep -v '^$' | sort -u > "$work/$list.words"
  both=$(comm -12 "$work/$list.ortho" "$work/$list.hun" | wc -l)
  oo=$(comm -23 "$work/$list.ortho" "$work/$list.hun")
  ho=$(comm -13 "$work/$list.ortho" "$work/$list.hun")
  words=$(wc -l < "$work/$list.words")
  echo "$list (slot $slot, $hun): $words distinct words, $(wc -l < "$work/$list.truth") misspelt;" \
    "flagged by both $both, by orthocheck $(wc -l < "$work/$list.ortho"), by hunspell $(wc -l < "$work/$list.hun")"
  echo "  orthocheck only: $(echo "$oo" | grep -c . || true)" \
    "(misspelt $(echo "$oo" | grep -Fxf "$work/$list.truth" | grep -c . || true)," \
    "listed words $(echo "$oo" | grep -vFxf "$work/$list.truth" | grep -c . || true))"
  echo "  hunspell only: $(echo "$ho" | grep -c . || true)" \
    "(misspelt $(echo "$ho" | grep -Fxf "$work/$list.truth" | grep -c . || true)," \
    "listed words $(echo "$ho" | grep -vFxf "$work/$list.truth" | grep -c . || true))"
  echo "  misspelt and flagged by neither: $(comm -23 "$work/$list.truth" "$work/$list.ortho" | comm -23 - "$work/$list.hun" | grep -c . || true)"
  echo "  examples, orthocheck only: $(echo "$oo" | grep -vFxf "$work/$list.truth" | head -8 | tr '\n' ' ')"
  echo "  examples, hunspell only: $(echo "$ho" | grep -vFxf "$work/$list.truth" | head -8 | tr '\n' ' ')"
done
