#!/usr/bin/env bash
# pdf.sh MS PDF SOURCE...: typesets the groff ms file MS as PDF. The PDF carries a
# date; so that every build of the same sources gives the same file, that date is
# SOURCE_DATE_EPOCH when set (as reproducible builds ask), else that of the last
# commit that changed one of the SOURCEs, else the newest SOURCE's mtime.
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
groff -ms -t -Tpdf "$ms" > "$pdf.tmp"
mv "$pdf.tmp" "$pdf"
