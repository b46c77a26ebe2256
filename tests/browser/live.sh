#!/usr/bin/env bash
# The page written while following a capture, in headless chromium from the disk: new lines
# appear without a reload by the reader, who stays at the end or keeps the place scrolled to (see
# live.mjs); and the page passes the Nu HTML checker as every page does.
set -uo pipefail
program=$(realpath "$1")
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
need node chromium puppeteer java vnu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
CHROMIUM="$chromium" node "$(dirname "$0")/live.mjs" "$program" "$work" || exit 1
report=$(java -jar "$vnu_jar" --Werror --format gnu "$work/fight.html" 2>&1)
if [ $? -ne 0 ] || [ -n "$report" ]; then
  echo "$report"
  echo "FAIL the followed page is not valid HTML"
  exit 1
fi
