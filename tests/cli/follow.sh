#!/usr/bin/env bash
# --follow: the document and the report brought up to date as a test appends to the capture in
# steps, each the conversion of the capture as it stood; a capture cut short starts over, one
# removed ends the following; Ctrl+C and SIGTERM leave whole documents and exit 0; the meter
# only on a terminal, and otherwise the paths alone.
set -u
# Job control, so that the runs started in the background take SIGINT as in a terminal.
set -m
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/cli/lib.sh
source "$here/lib.sh" "$1"
export XDG_CONFIG_HOME="$work/noconfig"
mkdir r stood
printf 'hit={source} hits {target} for\r\nplayer=Bob\r\nplayer=Ann\r\nmonster=orc\r\n' >r/data.txt

for args in "--follow a.txt b.txt" "--follow --explain a.txt" "--follow -o - a.txt" \
  "--follow -o /dev/stdout a.txt" "--follow --check-rules"; do
  # shellcheck disable=SC2086
  run $args
  check "usage error for '$args'" is "$status:$(head -c 6 err)" "2:tavrix"
done
run --rules r --follow missing.txt
check "a capture not there" is "$status:$(cat err)" "1:tavrix2html: missing.txt: File not found"

# The conversion of the capture as it stands, with the times beside it, in a folder of its own.
as_it_stands() {
  cp fight.txt stood/fight.txt
  rm -f stood/fight.txt.times
  [ -f fight.txt.times ] && cp fight.txt.times stood/
  "$program" --rules r --report json stood/fight.txt >/dev/null 2>&1
}
same_as_it_stands() {
  as_it_stands && cmp -s fight.html stood/fight.html && cmp -s fight.report.json stood/fight.report.json
}
temporary_files() { find . -maxdepth 1 -name '.tavrix-*' | wc -l; }

printf 'Bob enters.\r\n' >fight.txt
"$program" --rules r --report json --follow fight.txt >out 2>err &
pid=$!
check "the first conversion" await 20 same_as_it_stands
steps=('*Combat Engaged*\r\nBob hits the orc for 5 damage!\r\n'
  'Ann hits the orc for 7 damage!\r\n[HP=40/MA=10]:'
  '\r\nYou gain 90 experience.\r\n*Combat Off*\r\n')
for step in "${steps[@]}"; do
  # shellcheck disable=SC2059
  printf "$step" >>fight.txt
  check "the capture as it stood after '$step'" await 20 same_as_it_stands
done
check "the lines' times kept" grep -q '^2-3 [0-9]*$' fight.txt.times
check "the report's fight times" grep -q '"started_at": "20' fight.report.json
# Another session written into the same file.
printf 'Ann enters.\r\n' >fight.txt
check "cut short: the new session" await 20 same_as_it_stands
check "cut short: told" await 20 grep -qs 'following starts over' err
kill -s INT "$pid"
finish "--follow" "$pid" 20
check "Ctrl+C: exit status 0" is "$status" 0
check "Ctrl+C: the documents of the capture as it stood" same_as_it_stands
check "Ctrl+C: no temporary file" is "$(temporary_files)" 0
check "the paths alone, once, when standard output is no terminal" \
  is "$(cat out)" "$(printf 'fight.html\nfight.report.json')"

# Stopped while it converts a large capture again and again: the documents stay whole.
yes $'Bob hits the orc for 5 damage!\r\nThe orc misses Bob.\r' | head -c $((8 * 1024 * 1024)) >big.txt
"$program" --rules r --follow big.txt >out 2>err &
pid=$!
check "a large capture converted" await 60 test -f big.html
for _ in 1 2 3; do
  printf 'Ann hits the orc for 1 damage!\r\n' >>big.txt
  kill -s 0 "$pid" 2>/dev/null || break
done
kill -s TERM "$pid"
finish "--follow, SIGTERM" "$pid" 60
check "SIGTERM: exit status 0" is "$status" 0
check "SIGTERM: a whole document" is "$(tail -c 9 big.html)" "$(printf '</html>\r\n')"
check "SIGTERM: no temporary file" is "$(temporary_files)" 0

# A capture removed ends the following.
printf 'Bob enters.\r\n' >gone.txt
"$program" --rules r --follow gone.txt >out 2>err &
pid=$!
check "before the removal" await 20 test -f gone.html
rm gone.txt
finish "--follow, removed" "$pid" 20
check "removed: status 1 and why" is "$status:$(cat err)" \
  "1:tavrix2html: gone.txt: the capture was removed: following ends"
check "removed: the last document stays" grep -q 'Bob enters' gone.html

# The times are not kept over the document itself.
printf 'Bob enters.\r\n' >own.txt
"$program" --rules r --follow -o own.txt.times own.txt >out 2>err &
pid=$!
check "the document where the times would go" await 20 grep -qs 'Bob enters' own.txt.times
check "the times not kept, told" grep -q 'own.txt.times: File access denied; the times are not kept' err
kill -s INT "$pid"
finish "--follow over the times" "$pid" 20
check "the document stays whole" grep -q '</html>' own.txt.times

# On a terminal, the meter of the current fight under the paths, drawn again in its place.
printf '*Combat Engaged*\r\nBob hits the orc for 5 damage!\r\n' >meter.txt
script -qfec "echo \$\$ >meter.pid; exec '$program' --rules r --follow meter.txt" typescript \
  >/dev/null 2>&1 &
check "the meter" await 20 grep -qs 'Fight 1, going on' typescript
printf 'Bob hits the orc for 7 damage!\r\n' >>meter.txt
check "the meter drawn again" await 20 grep -qs '12 damage' typescript
check "in its place" grep -q $'\e\\[[0-9]*A' typescript
kill -s INT "$(cat meter.pid)"
finish "--follow on a terminal" "$!" 20
# (script's own lines about the session set apart)
check "on a terminal: the path first" \
  is "$(grep -v '^Script ' typescript | head -n 1 | tr -d '\r')" "meter.html"

echo "follow: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
