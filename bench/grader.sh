#!/usr/bin/env bash
# The grader's own cost per test: what a grading of ten tests takes beyond a
# grading of one (sandbox, control groups, tmpfs, the test's world set up and torn
# down, the copies and the checker, and the program's own short run), so that what
# every grading pays once (bwrap, the probe, the listing of the jury's files) drops
# out. With OTHER_GRADE, a named other build is measured side by side: the two
# alternate run by run, so that what the machine does meanwhile falls on both.
#
#   bench/grader.sh GRADE SOLVER [OTHER_GRADE [OTHER_SOLVER]]
#
# ROUNDS (default 40) gradings of each kind per build, the median of each kept.
# Goals: at most 5 ms per test; beside another build, within 10 % of its.
set -euo pipefail
grade=${1:?usage: grader.sh GRADE SOLVER [OTHER_GRADE [OTHER_SOLVER]]}
solver=${2:?usage: grader.sh GRADE SOLVER [OTHER_GRADE [OTHER_SOLVER]]}
other=${3:-}
other_solver=${4:-$solver}
rounds=${ROUNDS:-40}
test_folder=$(cd "$(dirname "$0")/.." && pwd)/testset/1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# one test, and the same test ten times: the difference is nine tests' cost
mkdir -p "$work/one" "$work/ten"
cp -r "$test_folder" "$work/one/0"
for k in 0 1 2 3 4 5 6 7 8 9; do cp -r "$test_folder" "$work/ten/$k"; done

# grading_ns GRADE SOLVER TESTS: one grading's wall time, checked to score in full
grading_ns() {
  rm -rf "$work/out"
  local start end
  start=${EPOCHREALTIME/[.,]/}
  "$1" --tests "$3" --out "$work/out" -- "$2" > "$work/table" 2>/dev/null || true
  end=${EPOCHREALTIME/[.,]/}
  if ! grep -q '^total \([0-9]*\) of \1$' "$work/table"; then
    echo "grader.sh: $1 did not grade $3 in full:" >&2
    cat "$work/table" >&2
    exit 1
  fi
  echo $(((end - start) * 1000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

builds=(a)
[ -n "$other" ] && builds+=(b)
for run in $(seq 0 "$rounds"); do
  for b in "${builds[@]}"; do
    if [ "$b" = a ]; then g=$grade s=$solver; else g=$other s=$other_solver; fi
    # the first round warms the caches and is not kept; the order turns each round
    for kind in one ten; do
      t=$(grading_ns "$g" "$s" "$work/$kind")
      [ "$run" -gt 0 ] && echo "$t" >> "$work/$b.$kind"
    done
  done
  builds=("${builds[@]:1}" "${builds[0]}")
done

# per_test B: prints "ONE TEN PER" in ms for build B
per_test() {
  local one ten
  one=$(median < "$work/$1.one")
  ten=$(median < "$work/$1.ten")
  awk -v o="$one" -v t="$ten" 'BEGIN { printf "%.2f %.2f %.3f", o / 1e6, t / 1e6, (t - o) / 9 / 1e6 }'
}
load=$(cut -d' ' -f1-3 /proc/loadavg)
read -r one ten per <<< "$(per_test a)"
printf 'grader per test: %.2f ms (1 test %.1f ms, 10 tests %.1f ms; median of %d; load %s; goal <= 5)\n' \
  "$per" "$one" "$ten" "$rounds" "$load"
if [ -n "$other" ]; then
  read -r o_one o_ten o_per <<< "$(per_test b)"
  printf 'other build:     %.2f ms (1 test %.1f ms, 10 tests %.1f ms): %s\n' "$o_per" "$o_one" "$o_ten" "$other"
  awk -v a="$per" -v b="$o_per" 'BEGIN { printf "per test against the other: %+.1f %% (goal <= +10 %%)\n", (a / b - 1) * 100 }'
fi
