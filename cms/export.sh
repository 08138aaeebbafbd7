#!/usr/bin/env bash
# export.sh CMS_CHECKER STATEMENT_PDF STATEMENT_RO_PDF TESTSET DIR: writes the CMS task
# folder (italy_yaml layout) for the test set into DIR, with the English statement
# that the loader imports and the Romanian one beside it.
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: export.sh CMS_CHECKER STATEMENT_PDF STATEMENT_RO_PDF TESTSET DIR" >&2; exit 2; }
checker=$1 statement=$2 statement_ro=$3 tests=$4 dir=$5
mkdir -p "$dir/input" "$dir/output" "$dir/check" "$dir/statement"
n=0
while [ -d "$tests/$n" ]; do
  cp "$tests/$n/duodigit.in" "$dir/input/input$n.txt"
  cp "$tests/$n/duodigit.ok" "$dir/output/output$n.txt"
  n=$((n + 1))
done
[ "$n" -gt 0 ] || { echo "export.sh: no tests in $tests" >&2; exit 1; }
install -m 0755 "$checker" "$dir/check/checker"
cp "$statement" "$dir/statement/statement.pdf"
cp "$statement_ro" "$dir/statement/statement.ro.pdf"
# The loader labels statement.pdf with primary_language (Italian when unset).
# Tests 1 and 6 are the statement's examples, shown to contestants. With tokens
# disabled CMS would count the last submission; an olympiad counts the best.
cat > "$dir/task.yaml" <<YAML
name: duodigit
title: Numere duodigit
primary_language: en
time_limit: 1.0
memory_limit: 256
n_input: $n
infile: duodigit.in
outfile: duodigit.out
token_mode: disabled
score_mode: max
public_testcases: "1,6"
total_value: 100
YAML
echo "CMS task written to $dir ($n tests)"
