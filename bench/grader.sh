#!/usr/bin/env bash
# The grader's own cost per test (sandbox, control groups and tmpfs set up and torn
# down, copies and the checker): the whole grading of the reference solver less the
# contestant's wall time. Goal: <= 5 ms.
set -euo pipefail
grade=${1:?usage: grader.sh GRADE SOLVER}
solver=${2:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
best=
for run in 1 2 3 4 5; do
  start=$(date +%s%N)
  "$grade" --json --out "$work/r$run" -- "$solver" > "$work/json" 2>/dev/null
  end=$(date +%s%N)
  contestant=$(grep -o '"wall_s": [0-9.]*' "$work/json" | awk '{ s += $2 } END { printf "%d", s * 1e9 }')
  tests=$(grep -c '"test":' "$work/json")
  per=$(( (end - start - contestant) / tests ))
  if [ -z "$best" ] || [ "$per" -lt "$best" ]; then best=$per; fi
done
isolation=$(grep -o '"isolation": "[a-z]*"' "$work/json")
awk -v ns="$best" -v iso="$isolation" 'BEGIN { printf "grader overhead: %.1f ms per test (%s; goal <= 5)\n", ns / 1e6, iso }'
