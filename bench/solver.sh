#!/usr/bin/env bash
# Times the whole solver process on its worst input, N = 170 (5,882,353 products),
# and prints nanoseconds per candidate: the best of several runs.
set -euo pipefail
solver=${1:?usage: solver.sh PATH-TO-duodigit}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '170\r\n' > "$work/duodigit.in"
cd "$work"
best=
for _ in 1 2 3 4 5 6 7; do
  start=$(date +%s%N)
  "$solver"
  end=$(date +%s%N)
  ns=$((end - start))
  if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
done
[ "$(cat duodigit.out)" = "-1" ] || { echo "wrong answer for 170" >&2; exit 1; }
awk -v ns="$best" 'BEGIN { printf "solver N=170: %.1f ms, %.2f ns per candidate (goal <= 10)\n", ns / 1e6, ns / 5882353 }'
