#!/usr/bin/env bash
# export.sh KATTIS_DIR CHECKER_SRC STATEMENT_DIR TESTSET DIR: writes the problem
# package DIR/duodigit (legacy Kattis format, a scoring problem) from this folder's
# files (KATTIS_DIR), the checker's sources, the LaTeX statements problem.LANG.tex
# in STATEMENT_DIR and the test set.
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: export.sh KATTIS_DIR CHECKER_SRC STATEMENT_DIR TESTSET DIR" >&2; exit 2; }
kattis=$1 checker=$2 statements=$3 tests=$4 pkg=$5/duodigit
# The statement's two examples, as in the CMS export.
samples="1 6"
points=10

[ -d "$tests/0" ] || { echo "export.sh: no tests in $tests" >&2; exit 1; }
# A new export replaces an earlier one whole, so no test of an older set stays.
if [ -e "$pkg" ]; then
  [ -f "$pkg/problem.yaml" ] || { echo "export.sh: $pkg exists and is no problem package" >&2; exit 1; }
  rm -rf "$pkg"
fi
mkdir -p "$pkg/problem_statement" "$pkg/data/sample" "$pkg/data/secret" \
  "$pkg/input_validators/duodigit" "$pkg/output_validators/duodigit"
cp "$kattis/problem.yaml" "$pkg/problem.yaml"
cp "$statements"/problem.*.tex "$pkg/problem_statement/"

# Test data as the format asks of text files: LF line ends, a line end at the end.
# The answers are the test set's; the checker reads them by token, so the added
# line end changes no verdict.
unix_text() { tr -d '\r' < "$1" | sed -e '$a\'; }
n=0
while [ -d "$tests/$n" ]; do
  unix_text "$tests/$n/duodigit.in" > "$pkg/data/secret/$n.in"
  unix_text "$tests/$n/duodigit.ok" > "$pkg/data/secret/$n.ans"
  n=$((n + 1))
done
# A sample is also a secret test: the secret one links to it, since the verifier
# warns about identical input files that are not links.
for k in $samples; do
  for ext in in ans; do
    mv "$pkg/data/secret/$k.$ext" "$pkg/data/sample/$k.$ext"
    ln -s "../sample/$k.$ext" "$pkg/data/secret/$k.$ext"
  done
done
n_samples=$(set -- $samples; echo $#)

# Scores: each test's points summed per group; samples not counted in the total.
cat > "$pkg/data/testdata.yaml" <<YAML
on_reject: continue
grader_flags: ignore_sample
range: 0 $((n * points))
YAML
printf 'grader_flags: sum\nrange: 0 %d\n' $((n_samples * points)) > "$pkg/data/sample/testdata.yaml"
printf 'grader_flags: sum\nrange: 0 %d\n' $((n * points)) > "$pkg/data/secret/testdata.yaml"

cp "$kattis/validate_input.cpp" "$pkg/input_validators/duodigit/"
# The judge builds every source in the folder as one program: the checker's layers
# (not its main) and the validator's main.
for f in "$checker"/*.h "$checker"/*.cpp; do
  [ "$(basename "$f")" = main.cpp ] || cp "$f" "$pkg/output_validators/duodigit/"
done
cp "$kattis/validate_output.cpp" "$pkg/output_validators/duodigit/"
cp -R "$kattis/submissions" "$pkg/"
echo "problem package written to $pkg ($n tests, $n_samples samples)"
