#!/bin/sh
# Writes Dtcrnn, the replacement table from Mac Roman text bytes to the
# dictionaries' CP850 bytes, from iconv's tables. Bytes that CP850 lacks or
# that stay the same are not listed.
set -eu
out=${1:-Dtcrnn}
{
  echo " Mac Roman text bytes to CP850 dictionary bytes (made by make-dtcrnn.sh from iconv)"
  for b in $(seq 128 255); do
    h=$(printf '%02X' "$b")
    t=$(printf "\\$(printf '%03o' "$b")" | iconv -f MACINTOSH -t CP850 2>/dev/null | od -An -tx1 | tr -d ' \n' | tr a-f A-F) || true
    if [ -n "$t" ] && [ ${#t} -eq 2 ] && [ "$t" != "$h" ]; then
      echo "$h  $t"
    fi
  done
} > "$out"
