#!/usr/bin/env bash
# What grading a source file costs beyond compiling it by hand: the wall time of
# `grade sol.cpp` against `g++` of the same file plus `grade -- ./sol`, best of five
# runs each. Goal: at most 1.1 times.
set -euo pipefail
grade=${1:?usage: source.sh GRADE SOURCE.cpp}
source=${2:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s%N; }
best_source= best_hand=
for run in 1 2 3 4 5; do
  start=$(now)
  "$grade" --out "$work/s$run" "$source" > /dev/null 2>&1
  mid=$(now)
  g++ -std=gnu++17 -O2 -pipe -static -s -o "$work/sol" "$source"
  "$grade" --out "$work/h$run" -- "$work/sol" > /dev/null 2>&1
  end=$(now)
  s=$((mid - start)) h=$((end - mid))
  if [ -z "$best_source" ] || [ "$s" -lt "$best_source" ]; then best_source=$s; fi
  if [ -z "$best_hand" ] || [ "$h" -lt "$best_hand" ]; then best_hand=$h; fi
done
awk -v s="$best_source" -v h="$best_hand" 'BEGIN {
  printf "grade SOURCE: %.0f ms; g++ then grade -- ./sol: %.0f ms; ratio %.2f (goal <= 1.1)\n", s / 1e6, h / 1e6, s / h }'
