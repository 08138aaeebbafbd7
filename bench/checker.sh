#!/usr/bin/env bash
# The checker's cost: one ordinary test against the start-up of a C program that does
# nothing (goal: at most 1.5 times), and a 30 MB blank-padded output (goal: under 1 s).
set -euo pipefail
checker=${1:?usage: checker.sh CHECKER SPAWN_TIME TRIVIAL}
spawn=${2:?}
trivial=${3:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '123\r\n' > "$work/duodigit.in"
printf '1 3 3 4' > "$work/duodigit.ok"
printf '1 3 3 4\r\n' > "$work/duodigit.out"
"$spawn" 100 "$work" "$trivial" >/dev/null   # warm the caches
base=$("$spawn" 2000 "$work" "$trivial")
own=$("$spawn" 2000 "$work" "$checker" duodigit 3)
awk -v b="$base" -v c="$own" 'BEGIN { printf "checker ordinary test: %.1f us, trivial C program: %.1f us, ratio %.2f (goal <= 1.5)\n", c, b, c / b }'

rm -f "$work"/PUNCTAJ.TXT "$work"/Borderou.rez
awk 'BEGIN { for (i = 0; i < 7864320; i++) printf (i % 2 ? "  \r\n" : " \t  "); printf "1 3 3 4" }' > "$work/duodigit.out"
best=
for _ in 1 2 3; do
  us=$("$spawn" 1 "$work" "$checker" duodigit 3)
  if [ -z "$best" ] || awk -v a="$us" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$us; fi
done
grep -q 'puncte   10 puncte' "$work/Borderou.rez" || { echo "padded answer not judged right" >&2; exit 1; }
awk -v us="$best" 'BEGIN { printf "checker 30 MB padded output: %.3f s (goal < 1)\n", us / 1e6 }'
