#!/usr/bin/env bash
# pdf.sh MS PDF SOURCE...: typesets the groff ms file MS as PDF. The PDF carries a
# date; so that every build of the same sources gives the same file, that date is
# SOURCE_DATE_EPOCH when set (as reproducible builds ask), else that of the last
# commit that changed one of the SOURCEs, else the newest SOURCE's mtime.
#
# groff's own PDF text fonts stop at Latin-1 (no ă, ș, ț). The same faces from
# Debian's fonts-urw-base35 (Nimbus Roman has Times' metrics) carry every Latin
# letter: their descriptions are made here for the roman family (R, I, B, BI) and
# the fonts embedded, so the PDF shows the same letters on every reader.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: pdf.sh MS PDF SOURCE..." >&2; exit 2; }
ms=$1 pdf=$2
shift 2
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  top=$(git -C "$(dirname "$1")" rev-parse --show-toplevel 2>/dev/null || true)
  [ -z "$top" ] || SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct -- "$@" 2>/dev/null || true)
  [ -n "${SOURCE_DATE_EPOCH:-}" ] || SOURCE_DATE_EPOCH=$(stat -c %Y "$@" | sort -n | tail -1)
fi
export SOURCE_DATE_EPOCH

urw=/usr/share/fonts/type1/urw-base35
devpdf=/usr/share/groff/current/font/devpdf
for f in "$urw/NimbusRoman-Regular.afm" "$devpdf/enc/text.enc"; do
  [ -f "$f" ] || { echo "pdf.sh: no $f: install the Debian packages fonts-urw-base35 and groff" >&2; exit 1; }
done
fonts=$(mktemp -d)
trap 'rm -rf "$fonts" "$pdf.tmp"' EXIT
mkdir "$fonts/devpdf"
# Of each URW font, the glyphs groff's own font has and the accented letters
# (named by their Unicode composition, such as u0061_0306 for ă): its other
# glyphs, ≤ among them, would displace the symbol font's and change the look.
own_and_accented() {
  awk 'function ok(n) { return (n in own) || n ~ /^u[0-9A-F][0-9A-F][0-9A-F][0-9A-F](_[0-9A-F]+)+$/ }
       FNR == NR { if ($1 == "charset") c = 1; else if (c) own[$1] = 1; next }
       $1 == "kernpairs" || $1 == "charset" { part = $1; print; next }
       part == "" { print; next }
       part == "kernpairs" { if (ok($1) && ok($2)) print; next }
       $2 == "\"" { if (kept && ok($1)) print; next }
       { kept = ok($1); if (kept) print }' "$1" "$2"
}
# groff name, URW font, glyph map, afmtodit's flags as groff's own font makefile
# gives them (italic correction for the slanted faces; the symbol font special, in
# its own encoding). Courier (the examples, the file names) and Symbol (<=, the
# minus) are URW's too, so that every font the PDF uses is in it.
while read -r name urw_name map flags; do
  encoding=(-e "$devpdf/enc/text.enc")
  [ "$map" = textmap ] || encoding=()
  (cd "$fonts" && afmtodit -c -d "$devpdf/DESC" "${encoding[@]}" $flags \
     "$urw/$urw_name.afm" "$devpdf/map/$map" "$name" 2>/dev/null)
  own_and_accented "$devpdf/$name" "$fonts/$name" > "$fonts/devpdf/$name"
  printf '\t%s\t%s\n' "$urw_name" "$urw/$urw_name.t1" >> "$fonts/devpdf/download"
done <<'FONTS'
TR NimbusRoman-Regular textmap -i 0 -m
TB NimbusRoman-Bold textmap -i 0 -m
TI NimbusRoman-Italic textmap -i 50 -a 7
TBI NimbusRoman-BoldItalic textmap -i 50
CR NimbusMonoPS-Regular textmap -i 0 -m
CB NimbusMonoPS-Bold textmap -i 0 -m
CI NimbusMonoPS-Italic textmap -i 50 -a 7
CBI NimbusMonoPS-BoldItalic textmap -i 50
S StandardSymbolsPS symbolmap -s -i 0 -m
FONTS

# A letter no font has is only a warning to groff, and the PDF would lack it.
groff -F "$fonts" -ms -t -Tpdf "$ms" > "$pdf.tmp" 2> "$fonts/warnings"
if [ -s "$fonts/warnings" ]; then
  cat "$fonts/warnings" >&2
  echo "pdf.sh: groff warned while typesetting $ms" >&2
  exit 1
fi
mv "$pdf.tmp" "$pdf"
