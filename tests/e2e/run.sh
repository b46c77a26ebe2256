#!/usr/bin/env bash
# Runs the built converter on every fixture and compares each document byte for byte with the
# expected one. A fixture is a folder holding capture.txt, the rule files it needs and a file
# "cases": one line per run, "EXPECTED-FILE OPTION...". A run with --explain writes to standard
# output, which is what is compared then. A run with "--report FORM" also compares the report with
# EXPECTED-FILE's name, its extension replaced by "report.FORM" (fights.html: fights.report.json).
#
# With BLESS=1 the documents written replace the expected ones instead: for after a change of
# output that was meant and reviewed (read `git diff tests/e2e` before committing it).
set -u
program=$1
fixtures=$2
failed=0
passed=0
for dir in "$fixtures"/*/; do
  [ -f "$dir/cases" ] || continue
  while read -r expected options; do
    [ -n "$expected" ] || continue
    work=$(mktemp -d)
    cp "$dir"/capture.txt "$work"/
    # The times a follower kept beside the capture, which its report reads.
    [ -f "$dir/capture.txt.times" ] && cp "$dir/capture.txt.times" "$work"/
    for rules in data.txt QVZdata.txt; do
      [ -f "$dir/$rules" ] && cp "$dir/$rules" "$work"/
    done
    if [[ " $options " == *" --explain "* ]]; then
      out="$work/explained"
      # shellcheck disable=SC2086
      "$program" --rules "$work" $options "$work/capture.txt" >"$out"
      status=$?
      printed=$out
      report=""
    else
      # shellcheck disable=SC2086
      printed=$("$program" --rules "$work" $options "$work/capture.txt")
      status=$?
      # The document's path, then the report's when there is one.
      out=$(head -n 1 <<<"$printed")
      report=$(sed -n 2p <<<"$printed")
    fi
    expectedReport=""
    if [[ " $options " =~ \ --report\ ([a-z]+)\  ]]; then
      expectedReport="${expected%.*}.report.${BASH_REMATCH[1]}"
    fi
    name="$(basename "$dir")/$expected ($options)"
    if [ -n "$expectedReport" ]; then
      if [ "${BLESS:-0}" = 1 ] && [ $status -eq 0 ] && [ -f "$report" ]; then
        cmp -s "$report" "$dir/$expectedReport" || echo "blessed $name: $expectedReport"
        cp "$report" "$dir/$expectedReport"
      fi
      if [ ! -f "$report" ]; then
        echo "FAIL $name: no report written, output '$printed'"
        failed=$((failed + 1))
      elif ! cmp -s "$report" "$dir/$expectedReport"; then
        echo "FAIL $name: the report differs from $expectedReport"
        diff "$dir/$expectedReport" "$report" | head -20
        failed=$((failed + 1))
      else
        passed=$((passed + 1))
      fi
    fi
    if [ "${BLESS:-0}" = 1 ] && [ $status -eq 0 ] && [ -f "$out" ]; then
      cmp -s "$out" "$dir/$expected" || echo "blessed $name"
      cp "$out" "$dir/$expected"
    fi
    if [ $status -ne 0 ] || [ ! -f "$out" ]; then
      echo "FAIL $name: exit status $status, output '$out'"
      failed=$((failed + 1))
    elif ! cmp -s "$out" "$dir/$expected"; then
      echo "FAIL $name: differs from the expected document"
      diff <(tr '\r' '\n' <"$dir/$expected") <(tr '\r' '\n' <"$out") | head -20
      failed=$((failed + 1))
    else
      passed=$((passed + 1))
    fi
    # Every run leaves the capture and the rule files as they were.
    if ! cmp -s "$dir/capture.txt" "$work/capture.txt"; then
      echo "FAIL $name: the capture changed"
      failed=$((failed + 1))
    fi
    rm -rf "$work"
  done <"$dir/cases"
done
echo "e2e: $passed passed, $failed failed"
[ $failed -eq 0 ] && [ $passed -gt 0 ]
