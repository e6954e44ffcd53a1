#!/usr/bin/env bash
# The comparison report of the German engine (run by hand, Release build):
#   engine 40 over the newer-orthography list against libhyphen's German
#   dictionary and against TeX's dehyphn patterns; engine 1 over the
#   older-orthography list against TeX's dehypht patterns.
# TeX's patterns are converted for libhyphen here, at run time, into a
# scratch folder; they are an oracle only and never part of our data.
# usage: compare.sh <HyphdeCompare> <data folder>
set -euo pipefail
export LC_ALL=C  # the patterns are converted byte by byte, in Latin-1
tool=$1
data=$2
tex=/usr/share/texlive/texmf-dist/tex/generic/dehyph
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# TeX pattern file to one pattern a line in Latin-1: the T1 forms of the
# umlaut and sharp-s macros are kept, the duplicated OT1 forms dropped.
convert() {
  sed -e 's/%.*$//' "$1" |
    awk '/\\patterns\{/ {on = 1; sub(/.*\\patterns\{/, "")} on && /^\}/ {exit} on {print}' |
    sed -e 's/\\c{[^}]*}//g' -e 's/\\n{\([^}]*\)}/\1/g' \
        -e 's/"a/\xe4/g' -e 's/"o/\xf6/g' -e 's/"u/\xfc/g' -e 's/\\3/\xdf/g' |
    tr -s ' \t' '\n\n' | awk 'NF' > "$scratch/$2.pat"
  perl /usr/share/libhyphen/substrings.pl "$scratch/$2.pat" "$scratch/$2.dic" ISO8859-1 2 2 > /dev/null
}
convert "$tex/dehyphn.tex" dehyphn
convert "$tex/dehypht.tex" dehypht

echo "== engine 40, ngerman, libhyphen hyph_de_DE.dic"
"$tool" /usr/share/dict/ngerman /usr/share/hyphen/hyph_de_DE.dic "$data" 40
echo "== engine 40, ngerman, TeX dehyphn"
"$tool" /usr/share/dict/ngerman "$scratch/dehyphn.dic" "$data" 40
echo "== engine 1, ogerman, TeX dehypht"
"$tool" /usr/share/dict/ogerman "$scratch/dehypht.dic" "$data" 1
