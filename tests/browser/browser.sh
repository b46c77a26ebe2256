#!/usr/bin/env bash
# The pages of every end-to-end fixture in every option set, checked in headless chromium (see
# check-pages.mjs).
set -uo pipefail
program=$1
fixtures=$2
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
need node chromium puppeteer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pages "$program" "$fixtures" "$work" || exit 1
CHROMIUM="$chromium" node "$(dirname "$0")/check-pages.mjs" "$work/manifest.tsv"
