#!/usr/bin/env bash
# Batch conversion with -j: documents as one run after the other would leave them, paths and
# messages in the order of the captures, the exit status of the whole batch.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/cli/lib.sh
source "$here/lib.sh" "$1"
lines() { printf '%s\n' "$@"; }

mkdir rules
printf 'hit={source} hits {target} for\r\nmiss={source} misses {target}\r\nplayer=Bob\r\nmonster=orc\r\n' \
  >rules/data.txt
# A long first capture, so that the later ones are done first when they run side by side.
yes $'Bob hits the orc for 5 damage!\r\nThe orc misses Bob.\r\nYou notice a rope here.\r' |
  head -n 150000 >long.txt
for i in 1 2 3 4 5 6; do
  printf 'Bob hits the orc for %d damage!\r\nThe orc misses Bob.\r\n' "$i" >"short$i.txt"
done
captures=(long.txt short1.txt short2.txt short3.txt short4.txt short5.txt short6.txt)
expected=$(lines long.html short1.html short2.html short3.html short4.html short5.html short6.html)

# The documents of -j 1, kept to compare against.
run -j 1 --rules rules "${captures[@]}"
check "-j 1 converts all" is "$status:$(cat out)" "0:$expected"
mkdir one
cp ./*.html one/

for jobs in 2 4 16; do
  rm -f ./*.html
  run -j "$jobs" --rules rules "${captures[@]}"
  check "-j $jobs: status 0, paths in the order given" is "$status:$(cat out)" "0:$expected"
  check "-j $jobs: nothing on stderr" is "$(cat err)" ""
  same=yes
  for c in long short1 short2 short3 short4 short5 short6; do cmp -s "$c.html" "one/$c.html" || same=no; done
  check "-j $jobs: documents as with -j 1" is "$same" yes
done

# Without -j the batch runs on all cores, with the same report.
rm -f ./*.html
run --rules rules "${captures[@]}"
check "default -j" is "$status:$(cat out)" "0:$expected"

# Refused and failed captures among converted ones: messages in the order of the captures, only
# the converted documents reported, status 1.
cp short1.txt mydata.txt
run -j 4 --rules rules long.txt mydata.txt short2.txt missing.txt short3.txt
check "mixed batch: status 1" is "$status" 1
check "mixed batch: converted paths in order" is "$(cat out)" "$(lines long.html short2.html short3.html)"
check "mixed batch: messages in order" is "$(cat err)" \
  "$(lines "tavrix2html: mydata.txt: Don't convert your data file! That would be bad." \
    "tavrix2html: missing.txt: File not found")"
run -j 4 --rules rules missing.txt
check "a lone failed capture" is "$status:$(cat out)" "1:"

# Two captures with one document: the first that converts writes it, and a later one fails
# without touching it, however the captures' runs overlap and whether the document existed.
cp long.txt same.txt
cp short4.txt same.cap
all_first=yes
for round in 1 2 3 4 5; do
  rm -f same.html
  [ "$round" -gt 3 ] && cp one/short1.html same.html
  run -j 8 --rules rules same.txt same.cap
  [ "$status:$(cat out):$(cat err)" = "1:same.html:tavrix2html: same.cap: File access denied" ] ||
    all_first=no
  cmp -s same.html one/long.html || all_first=no
done
check "the first capture's document stays" is "$all_first" yes
run -j 8 --rules rules same.cap ./same.txt same.txt
check "also under another spelling of the path" is "$status:$(cat err)" \
  "1:$(lines "tavrix2html: ./same.txt: File access denied" "tavrix2html: same.txt: File access denied")"
check "the first capture's document, under another spelling" cmp -s same.html one/short4.html
# A capture that fails writes nothing, and the next one with its document converts.
mkdir gone.txt
cp short2.txt gone.cap
run -j 8 --rules rules gone.txt gone.cap
check "after a failed capture the next one converts" is "$status:$(cat out)" "1:gone.html"
check "the next one's document" cmp -s gone.html one/short2.html

# A document that is another capture of the batch is not written; the other capture is converted.
cp short3.txt x
cp short5.txt x.mfc
cp x.mfc x.keep
run -j 4 --rules rules --forum x x.mfc
check "a document over another capture" is "$status:$(cat out):$(cat err)" \
  "1:x.mfc.mfc:tavrix2html: x: File access denied"
check "that capture stays" cmp -s x.mfc x.keep

# Usage errors.
for args in "-j 0 short1.txt" "-j -2 short1.txt" "-j x short1.txt" "-j" \
  "-j 2 -o x.html short1.txt short2.txt"; do
  # shellcheck disable=SC2086
  run $args
  check "usage error for '$args'" is "$status:$(cat out)" "2:"
  check "usage text for '$args'" grep -q '^Usage: tavrix2html' err
done

echo "batch: $passed passed, $failed failed"
[ $failed -eq 0 ]
