#!/usr/bin/env bash
# The Nu HTML checker on the page of every end-to-end fixture in every option set: no error and
# no warning.
set -uo pipefail
program=$1
fixtures=$2
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
need java vnu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pages "$program" "$fixtures" "$work" || exit 1
mapfile -t files < <(cut -f1 "$work/manifest.tsv")
report=$(java -jar "$vnu_jar" --Werror --format gnu "${files[@]}" 2>&1)
status=$?
if [ $status -ne 0 ] || [ -n "$report" ]; then
  echo "$report" | sed "s|$work/||g"
  echo "html-checker: 0 passed, ${#files[@]} failed"
  exit 1
fi
echo "html-checker: ${#files[@]} passed, 0 failed"
