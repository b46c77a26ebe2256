#!/usr/bin/env bash
# Checks the BBCode and Discord forms with real parsers (check.pl beside this script): on every
# end-to-end fixture, at the forms' own limits and at a small one that cuts posts and lines; and
# on the real captures beside the project when they are there (../shared/realworld, or the folder
# TAVRIX_REALWORLD names; read where they are, with the sample rules).
#
#   run.sh PROGRAM PROJECT_ROOT
set -u
program=$1
root=$2
here=$(dirname "$0")
if [ ! -d "$root/tests/tools/node_modules/@bbob/parser" ]; then
  echo "tests/tools/node_modules is missing: npm ci --ignore-scripts --prefix tests/tools"
  exit 1
fi
status=0
perl "$here/check.pl" "$program" "$root"/tests/e2e/*/capture.txt || status=1
perl "$here/check.pl" "$program" --max-chars 250 "$root"/tests/e2e/*/capture.txt || status=1
# A capture whose posts are more than the writer keeps in memory (1 MB): the posts fixture's, over
# and over.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for _ in $(seq 900); do cat "$root/tests/e2e/posts/capture.txt"; done >"$work/capture.txt"
cp "$root/tests/e2e/posts/data.txt" "$work/"
perl "$here/check.pl" "$program" "$work/capture.txt" || status=1
real=${TAVRIX_REALWORLD:-$root/../shared/realworld}
if compgen -G "$real/*.txt" >/dev/null; then
  perl "$here/check.pl" "$program" --rules "$root/examples" "$real"/*.txt || status=1
  perl "$here/check.pl" "$program" --rules "$root/examples" --max-chars 150 "$real"/*.txt || status=1
else
  echo "no real captures in $real: not checked"
fi
exit $status
