#!/usr/bin/env bash
# A whole contest: 200 contestants, each the C solver of the contest fixture (the
# reference solver's search, compiled once per contestant as real sources are),
# graded with --jobs = half the CPUs, then once more one at a time. Reports
# contestants per minute and the parallel efficiency, serial time / (jobs x
# parallel time), goal >= 0.8; and each test's mean CPU time against the serial
# run's, goal within 10 % (tests under 10 ms in the serial run are below what the
# clock tells apart and are left out).
set -euo pipefail
grade=${1:?usage: contest.sh GRADE SOURCE.c [CONTESTANTS]}
source=${2:?}
count=${3:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/contest"
for i in $(seq -w 1 "$count"); do
  mkdir "$work/contest/c$i"
  cp "$source" "$work/contest/c$i/sol.c"
done
cpus=$(nproc)
jobs=$(( cpus / 2 > 0 ? cpus / 2 : 1 ))
run() {   # run JOBS OUT: wall seconds on standard output
  local start end
  start=$(date +%s%N)
  "$grade" --contest "$work/contest" --jobs "$1" --out "$2" --json > "$2.json" 2>/dev/null
  end=$(date +%s%N)
  awk -v ns=$(( end - start )) 'BEGIN { printf "%.3f", ns / 1e9 }'
}
parallel=$(run "$jobs" "$work/parallel")
serial=$(run 1 "$work/serial")
python3 - "$work/serial.json" "$work/parallel.json" "$count" "$jobs" "$serial" "$parallel" <<'PY'
import json, sys
serial_doc, parallel_doc = (json.load(open(p)) for p in sys.argv[1:3])
count, jobs, serial, parallel = int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6])
def cpu_by_test(doc):
    by = {}
    for c in doc["contestants"]:
        for t in c["tests"]:
            by.setdefault(t["test"], []).append(t["cpu_s"])
    return {k: sum(v) / len(v) for k, v in by.items()}
s, p = cpu_by_test(serial_doc), cpu_by_test(parallel_doc)
totals = {c["total"] for c in parallel_doc["contestants"]} | {c["total"] for c in serial_doc["contestants"]}
odd = {}
for run, doc in (("parallel", parallel_doc), ("serial", serial_doc)):
    for c in doc["contestants"]:
        for t in c["tests"]:
            if t["verdict"] != "accepted":
                key = f'{run} test {t["test"]}: {t["verdict"]} ({t.get("message", "")})'
                odd[key] = odd.get(key, 0) + 1
print(f"contest: {count} contestants, {jobs} jobs: {parallel:.1f} s, {count / parallel * 60:.0f} contestants per minute;"
      f" serial {serial:.1f} s ({count / serial * 60:.0f} per minute)")
print(f"contest: parallel efficiency {serial / (jobs * parallel):.2f} (goal >= 0.8); totals seen: {sorted(totals)}")
for what, n in sorted(odd.items()):
    print(f"contest: not accepted, {n} times: {what}")
for k in sorted(s):
    if s[k] >= 0.010:
        print(f"contest: test {k} mean CPU {p[k] * 1000:.1f} ms in parallel, {s[k] * 1000:.1f} ms serial"
              f" ({(p[k] / s[k] - 1) * 100:+.1f} %, goal within 10 %)")
PY
