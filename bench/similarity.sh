#!/usr/bin/env bash
# The similarity report against labelled corpora, beside the detectors it is
# measured against. First the hand-written corpus of the tests (tests/similarity:
# families of copies, each transformation once, and solutions written on their
# own, several of one algorithm); then contests of COUNT generated sources each
# (default 1000 and 10000: bench/similarity/make_corpus.py, one in ten or so a copy
# of another in disguise). For each: ROC AUC over every pair within a language
# group, precision and recall at the detector's own threshold, and for grade the
# wall time and peak memory on 2 CPUs, and the time the report page of the first
# generated contest takes to load in headless chromium.
# Beside it: SIM (Debian similarity-tester: sim_c for C and C++, sim_pasc for
# Pascal, sim_text for Python) with -p at its default threshold, on the
# hand-written corpus and the 1000 (SKIP_SIM=1 leaves it out); and Dolos
# (@dodona/dolos-lib 3.5.1) where node finds it.
# Goals: ROC AUC >= 0.98, precision >= 0.90 and recall >= 0.85 at the default
# threshold; 1000 sources in <= 2 s and 10000 in <= 20 s on 2 CPUs, under 1 GiB;
# the page of 1000 contestants loaded in under a second.
set -euo pipefail
grade=${1:?usage: similarity.sh GRADE [COUNT...]}
shift
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpus=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | head -1 | sed 's/-.*//')
two="$cpus,$((cpus + 1))"

# grade's run on a corpus: its figures, then the scores' measure
run_grade() {
  local name=$1 contest=$2 labels=$3
  /usr/bin/time -f '%e %M' -o "$work/time" taskset -c "$two" "$grade" --similarity "$contest" \
    --out "$work/out-$name" > /dev/null 2>&1
  read -r wall kib < "$work/time"
  printf '%-28s %6d sources  %6.2f s  %5d MiB  ' "grade ($name)" \
    "$(grep -vc '^#' "$labels")" "$wall" $((kib / 1024))
  python3 "$here/similarity/score.py" "$contest" "$labels" "$work/out-$name/similarity.csv" | tr '\n' ' '
  echo
}

# SIM's percentages as a CSV of pairs: the larger of the two ways, each pair once;
# every pair it reports is one it flags (its default threshold, 1 %)
run_sim() {
  local name=$1 contest=$2 labels=$3
  command -v sim_c > /dev/null || { echo "SIM: not installed (Debian similarity-tester)"; return; }
  local start end
  start=$(date +%s.%N)
  : > "$work/sim.txt"
  for kind in "sim_c .c .cpp .cc .cxx" "sim_pasc .pas" "sim_text .py"; do
    set -- $kind
    local tool=$1
    shift
    local files=()
    for ext in "$@"; do
      while IFS= read -r f; do files+=("$f"); done < <(find "$contest" -name "*$ext" | sort)
    done
    [ ${#files[@]} -lt 2 ] || taskset -c "$two" "$tool" -p -s "${files[@]}" >> "$work/sim.txt" 2> /dev/null || true
  done
  end=$(date +%s.%N)
  python3 - "$contest" "$work/sim.txt" > "$work/sim.csv" << 'PY'
import os, re, sys
contest, text = sys.argv[1], sys.argv[2]
best = {}
for line in open(text, encoding="utf-8", errors="replace"):
    m = re.match(r"(.*) consists for (\d+) % of (.*) material", line.strip())
    if not m:
        continue
    a, b = (os.path.relpath(p, contest).split("/")[0] for p in (m.group(1), m.group(3)))
    key = tuple(sorted((a, b)))
    best[key] = max(best.get(key, 0), int(m.group(2)) / 100)
print("contestant_a,contestant_b,score,flagged")
for (a, b), s in sorted(best.items()):
    print("%s,%s,%.3f,yes" % (a, b, s))
PY
  printf '%-28s %6d sources  %6.2f s             ' "SIM ($name)" "$(grep -vc '^#' "$labels")" \
    "$(echo "$end - $start" | bc)"
  python3 "$here/similarity/score.py" "$contest" "$labels" "$work/sim.csv" | tr '\n' ' '
  echo
}

run_dolos() {
  if ! node -e "require('@dodona/dolos-lib')" > /dev/null 2>&1; then
    echo "Dolos: not installed (npm install @dodona/dolos-lib@3.5.1, then node-gyp rebuild in its parsers)"
    return
  fi
  echo "Dolos: installed, but this script does not drive it yet"
}

# the time the page takes to load, by a script in a copy of it
page_load() {
  local page=$1 copy="$work/probe.html"
  python3 - "$page" "$copy" << 'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
text = re.sub(r'<meta http-equiv="Content-Security-Policy"[^>]*>', "", text)
probe = ("<script>addEventListener('load', () => { document.title = 'loaded ' + "
         "(performance.now()).toFixed(0); });</script>")
open(sys.argv[2], "w", encoding="utf-8").write(text.replace("</body>", probe + "</body>"))
PY
  local args=(--headless --disable-gpu --no-first-run --user-data-dir="$work/profile" --dump-dom "file://$copy")
  [ "$(id -u)" != 0 ] || args=(--no-sandbox "${args[@]}")
  chromium "${args[@]}" 2> /dev/null | grep -o '<title>loaded [0-9]*' | sed 's/<title>loaded /page loaded in /; s/$/ ms/'
}

echo "hand-written corpus (tests/similarity):"
run_grade tests "$root/tests/similarity/corpus" "$root/tests/similarity/labels"
[ -n "${SKIP_SIM:-}" ] || run_sim tests "$root/tests/similarity/corpus" "$root/tests/similarity/labels"
run_dolos
for count in "${counts[@]}"; do
  echo "generated contest of $count:"
  python3 "$here/similarity/make_corpus.py" "$work/gen-$count" "$count"
  run_grade "$count" "$work/gen-$count/contest" "$work/gen-$count/labels"
  if [ "$count" -le 1000 ] && [ -z "${SKIP_SIM:-}" ]; then
    run_sim "$count" "$work/gen-$count/contest" "$work/gen-$count/labels"
  fi
  if [ "$count" = "${counts[0]}" ] && command -v chromium > /dev/null; then
    page_load "$work/out-$count/similarity.html"
  fi
done
