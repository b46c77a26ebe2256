#!/usr/bin/env bash
# The index page of a few sessions, as a player opens it from the disk: the Nu HTML checker finds
# nothing, and in headless chromium every link resolves, the figures are the reports', and the
# search finds the lines planted in the captures (see check-index.mjs); the same with --private,
# where one player keeps one pseudonym in every session and no name is found.
#
#   tests/index/browser.sh PROGRAM
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../browser/lib.sh
. "$here/../browser/lib.sh"
need java vnu node chromium puppeteer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC
mkdir -p "$work/one" "$work/two" "$work/broken.txt"
crlf() { sed 's/$/\r/'; }
crlf >"$work/one/night.txt" <<'CAPTURE'
Welcome to the Realm of Legends AT 22:05 18-JUN-25
If you already have a User-ID on this system, type it in and press ENTER.
Otherwise type "new": Grak
Enter your password: ********
Greetings, Grak, glad to see you back again.
[HP=60/MA=30]:
*Combat Engaged*
You slash cave rat for 12 damage!
The cave rat bites Korrin for 9 damage!
Mira casts minor healing on Korrin, healing 8 damage!
Korrin slashes cave rat for 20 damage!
The cave rat falls dead at your feet.
You gain 40 experience.
*Combat Off*
You picked up 12 copper farthings.
Korrin mutters the word zanzibar under his breath.
*Combat Engaged*
The red dragon breathes fire at Korrin for 50 damage!
Korrin collapses
[HP=7/MA=3]:
You slash red dragon for 5 damage!
*Combat Off*
CAPTURE
crlf >"$work/two/night.txt" <<'CAPTURE'
Realm of Legends AT 21:00 02-JUL-25
[HP=50/MA=20]:
*Combat Engaged*
Mira slashes cave rat for 14 damage!
The cave rat bites you for 4 damage!
[HP=4/MA=20]:
Korrin slashes cave rat for 6 damage!
The cave rat falls dead at your feet.
You gain 25 experience.
*Combat Off*
Zanzibar, Mira thinks, and ZANZIBAR again.
CAPTURE
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# The name of a capture's page in an index: from its manifest.
page_of() { awk -F'\t' -v c="$2" '$1 == "session" && $2 == c { print "sessions/" $3 ".html" }' "$1/index-manifest.txt"; }

check() { # INDEX_DIR EXPECT_TEMPLATE
  local dir=$1 template=$2 one two report
  one=$(page_of "$dir" "$work/one/night.txt")
  two=$(page_of "$dir" "$work/two/night.txt")
  [ -n "$one" ] && [ -n "$two" ] && [ "$one" != "$two" ] || fail "$dir: the two night.txt have pages $one and $two"
  sed -e "s|@one@|$one|g" -e "s|@two@|$two|g" "$template" >"$dir.expect.json"
  report=$(java -jar "$vnu_jar" --Werror --format gnu "$dir/index.html" 2>&1)
  [ $? -eq 0 ] && [ -z "$report" ] || fail "Nu checker: $report"
  CHROMIUM="$chromium" node "$here/check-index.mjs" "$dir" "$dir.expect.json" || status=1
}

"$program" --rules "$here" --index "$work/index" -j 3 "$work/one/night.txt" "$work/two/night.txt" \
  "$work/broken.txt" >"$work/out" 2>"$work/err"
[ $? -eq 1 ] || fail "a failed capture gives status 1"
grep -qx "tavrix2html: $work/broken.txt: File access denied" "$work/err" || fail "the failure is told: $(cat "$work/err")"
grep -q "failed: File access denied" "$work/index/index.html" || fail "the failed capture is listed as failed"
cat >"$work/expect.json" <<'EXPECT'
{"queries": [
  {"words": "zanzibar", "finds": ["@two@#L11", "@one@#L16"]},
  {"words": "Korrin ZANZIBAR", "finds": ["@one@#L16"]},
  {"monster": "dragon", "deaths": true, "finds": ["@one@#L19"]},
  {"player": "Korrin", "deaths": true, "finds": ["@one@#L19"]},
  {"player": "Mira", "deaths": true, "finds": []},
  {"hp": 10, "finds": ["@two@#L6", "@one@#L20"]},
  {"hp": 5, "words": "zanzibar", "finds": ["@two@#L6", "@two@#L11"]},
  {"words": "nothingofthesort", "finds": []}
]}
EXPECT
check "$work/index" "$work/expect.json"

# --private: the names are gone, and Mira, the index's second player, is Player 2 in both.
"$program" --rules "$here" --index "$work/private" --private "$work/one/night.txt" \
  "$work/two/night.txt" >/dev/null || fail "the private index"
if grep -rl -e Korrin -e Mira "$work/private" >/dev/null; then
  fail "a name in the private index: $(grep -rl -e Korrin -e Mira "$work/private")"
fi
grep -q "Player 2 slashes cave rat" "$work/private/$(page_of "$work/private" "$work/two/night.txt")" ||
  fail "Mira is not Player 2 in the second session"
cat >"$work/expect-private.json" <<'EXPECT'
{"queries": [
  {"words": "korrin", "finds": []},
  {"words": "player mutters", "finds": ["@one@#L16"]},
  {"player": "Player 1", "deaths": true, "finds": ["@one@#L19"]}
]}
EXPECT
check "$work/private" "$work/expect-private.json"
[ $status -eq 0 ] && echo "index-browser: passed" || echo "index-browser: failed"
exit $status
