#!/usr/bin/env bash
# Nothing lost, nothing broken: each way a user could lose a capture, a rule file or a good
# document, get a broken page, or wait for ever, tried as a user would.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/cli/lib.sh
source "$here/lib.sh" "$1"
export XDG_CONFIG_HOME="$work/noconfig"
# Every run has a time limit, so that one that waits for ever fails instead of hanging the test;
# and a file size limit, so that one that feeds on its own output stops.
run() {
  (
    ulimit -f 20000
    timeout 20 "$program" "$@"
  ) >out 2>err
  status=$?
}
run_appending_to() { # FILE ARGS...: standard output appended to FILE
  local file=$1
  shift
  (
    ulimit -f 20000
    timeout 20 "$program" "$@"
  ) >>"$file" 2>err
  status=$?
}
same() { cmp -s "$1" "$2"; }
no_temporary_files() { [ -z "$(find . -name '.tavrix-*' -print -quit)" ]; }
# Every tag of an HTML document whole: no "<" opens before the one before it is closed.
tags_whole() { ! grep -qaP '<[^>]*<' "$1"; }

mkdir r
printf 'hit={source} hits {target} for\r\nhit={source} slashes {target} for\r\nplayer=Bob\r\nplayer=Korrin\r\nplayer=Vessa\r\nmonster=orc\r\n' \
  >r/data.txt
cp r/data.txt data.keep
for i in $(seq 2000); do printf 'Bob hits the orc for %d damage!\r\nThe orc looks around.\r\n' "$i"; done >a.txt
cp a.txt a.keep

# The document onto its own capture through standard output.
run_appending_to a.txt --rules r -o - a.txt
check "-o - onto the capture: refused" is "$status:$(cat err)" "1:tavrix2html: a.txt: File access denied"
check "-o - onto the capture: capture unchanged" same a.txt a.keep
cp a.keep a.txt
run_appending_to a.txt --rules r -o /dev/stdout a.txt
check "-o /dev/stdout onto the capture: refused" is "$status" 1
check "-o /dev/stdout onto the capture: capture unchanged" same a.txt a.keep
cp a.keep a.txt
# The list of paths on standard output into a capture or a rule file of the run: refused before
# anything is converted, in a batch every capture.
printf 'Bob hits the orc for 1 damage!\r\n' >c.txt
cp c.txt c.keep
printf 'player=Korrin\r\n' >r/QVZdata.txt
for into in a.txt c.txt r/data.txt r/QVZdata.txt; do
  cp "$into" into.keep
  rm -f a.html c.html
  run_appending_to "$into" --rules r a.txt c.txt
  check "the paths onto $into: refused" is "$status:$(cat err)" \
    "1:tavrix2html: a.txt: File access denied
tavrix2html: c.txt: File access denied"
  check "the paths onto $into: it stays" same "$into" into.keep
  check "the paths onto $into: nothing converted" test ! -e a.html -a ! -e c.html
done
run_appending_to r/data.txt --rules r --check-rules
check "--check-rules onto data.txt: refused" is "$status:$(cat err)" \
  "1:tavrix2html: r/data.txt: File access denied"
check "--check-rules onto data.txt: it stays" same r/data.txt data.keep
rm r/QVZdata.txt

# A descriptor of the program's own as -o is written as -o - writes: what it appends to stays.
run --rules r -o c.html.keep c.txt
ln -s /dev/stdout to-stdout.html
for path in /dev/stdout /dev/fd/1 /proc/self/fd/1 //dev/./stdout to-stdout.html; do
  printf 'before\n' >log.txt
  run_appending_to log.txt --rules r -o "$path" c.txt
  check "-o $path: appended to" is "$status:$(head -n 1 log.txt)" "0:before"
  check "-o $path: the document after it" cmp -s <(tail -c +8 log.txt) c.html.keep
done
# It has no place beside it for a report.
run --rules r --report json -o to-stdout.html c.txt
check "-o /dev/stdout with --report: a usage error" is "$status:$(cat out)" "2:"
check "-o /dev/stdout: no report" test ! -e to-stdout.html.report.json
printf 'before\n' >log.txt
"$program" --rules r -o /dev/fd/3 c.txt 3>>log.txt >out 2>err
check "-o /dev/fd/3: appended to" is "$?:$(head -n 1 log.txt):$(cat out)" "0:before:"
check "-o /dev/fd/3: the document after it" cmp -s <(tail -c +8 log.txt) c.html.keep
"$program" --rules r -o /dev/fd/3 c.txt 3>&- 2>err
check "-o /dev/fd/3 closed" is "$?:$(cat err)" "1:tavrix2html: c.txt: I/O error 9"

# The document onto a rule file of the run, existing or not, by name or through a link.
for target in r/data.txt r/QVZdata.txt r/../r/data.txt; do
  run --rules r -o "$target" a.txt
  check "-o $target: refused" is "$status:$(cat err)" "1:tavrix2html: a.txt: File access denied"
done
ln -s r/data.txt rules-link.html
run --rules r -o rules-link.html a.txt
check "-o a link to data.txt: refused" is "$status" 1
check "rule file unchanged" same r/data.txt data.keep
check "QVZdata.txt not made" test ! -e r/QVZdata.txt
run_appending_to r/data.txt --rules r -o - a.txt
check "-o - onto data.txt: refused" is "$status" 1
check "rule file unchanged by -o -" same r/data.txt data.keep
cp data.keep r/data.txt
rm -f r/QVZdata.txt

# A batch whose document is another capture of it, or two captures with one document.
cp a.txt x
cp a.txt x.mfc
run --rules r --forum x x.mfc
check "document over a capture of the batch: refused" is "$status:$(cat out):$(cat err)" \
  "1:x.mfc.mfc:tavrix2html: x: File access denied"
check "that capture unchanged" same x.mfc a.keep
printf 'Bob hits the orc for 1 damage!\r\n' >b.txt
printf 'Bob hits the orc for 2 damage!\r\n' >b.log
run --rules r b.txt b.log
check "two captures, one document: the second refused" is "$status:$(cat out):$(cat err)" \
  "1:b.html:tavrix2html: b.log: File access denied"
run --rules r -o b.keep b.txt
check "two captures, one document: the first one's document stays" same b.html b.keep

# A run that fails part way leaves the good document of that name as it was, and nothing else:
# the file size limit, as a full disk, and a capture that cannot be read to its end.
run --rules r a.txt
cp a.html good.keep
chmod 640 a.html
(
  ulimit -f 16
  "$program" --rules r a.txt
) >out 2>err
status=$?
check "full disk: the run fails" is "$status:$(cat err)" "1:tavrix2html: a.txt: File too large"
check "full disk: the good document stays" same a.html good.keep
run --rules r -o a.html /proc/self/mem
check "unreadable capture: the run fails" is "$status" 1
check "unreadable capture: the good document stays" same a.html good.keep
check "the document's mode stays" is "$(stat -c %a a.html)" 640
check "no temporary file left" no_temporary_files

# Tallies past 32 bits and more than fifty names are counted, not failed.
printf 'Brynn gossips: Korrin slashes Vessa for 999999999 damage!\r\n%.0s' 1 2 3 >gossip.txt
run --rules r gossip.txt
check "damage past 32 bits: converted" is "$status:$(cat err)" "0:"
check "damage past 32 bits: the sum" grep -q '>2999999997<' gossip.html
mkdir crowd
{
  printf 'hit={source} hits {target} for\r\n'
  for i in $(seq 100 160); do printf 'player=P%s\r\n' "$i"; done
} >crowd/data.txt
for i in $(seq 100 159); do printf 'P%s hits P%s for 1 damage!\r\n' "$i" $((i + 1)); done >crowd.txt
run --rules crowd crowd.txt
check "sixty names: converted" is "$status:$(cat err)" "0:"
check "sixty names: the sixtieth has a row" grep -q '>P159<' crowd.html

# Real captures never break a page: a chat line naming a statistics label, a statistics screen
# cut off before its last row.
printf 'Vessa gossips: what is Lives/CP: for?\r\nBob hits the orc for 3 damage!\r\n' >chat.txt
run --rules r chat.txt
check "a chat line naming Lives/CP: cuts no tag" tags_whole chat.html
printf 'Name: Bob Stone          Lives/CP:      9/0\r\nRace: Human  Exp: 1234   Perception: 50\r\nBob hits the orc for 3 damage!\r\n' \
  >cut.txt
run --rules r cut.txt
check "a screen cut off: its grid closed before the next line" \
  grep -q '^</table><font size="2" color="#FF0000">Bob hits' cut.html
printf 'Name: Bob Stone          Lives/CP:      9/0\r\n' >end.txt
run --rules r --no-damage end.txt
check "a screen at the end: its grid closed" is "$(tail -n 3 end.html | head -n 1)" $'</table>\r'

# Standard input and output closed: no file of a run takes their place, where the program's own
# output would go into it. The run is held on a FIFO capture, to look at its descriptors.
mkfifo held.fifo
exec 8<>held.fifo
"$program" --rules r -o held.html held.fifo <&- >&- 2>err 8>&- &
pid=$!
# The document is opened after the standard descriptors are seen to.
writing_held() { ls -l "/proc/$pid/fd" 2>/dev/null | grep -qE 'held.html|\.tavrix-'; }
check "stdin and stdout closed: the run held on its capture" await 20 writing_held
check "stdin closed: nothing of the run in its place" is "$(readlink "/proc/$pid/fd/0")" /dev/null
check "stdout closed: nothing of the run in its place" is "$(readlink "/proc/$pid/fd/1")" /dev/null
printf 'Bob hits the orc for 1 damage!\r\n' >&8
exec 8>&-
finish "stdout closed" "$pid" 20
check "stdout closed: the document written, the path not listed" is "$status:$(cat err)" \
  "0:tavrix2html: warning: standard output is closed; the paths of the documents written are not listed"
run --rules r -o held.keep b.txt
check "stdout closed: the document as with it open" same held.html held.keep

# A mistyped rule folder, a rule file that cannot be read.
run --rules /no/such/folder a.txt
check "--rules naming no folder: a usage error" is "$status" 2
run --rules a.txt a.txt
check "--rules naming a file: a usage error" is "$status" 2
mkdir loop
ln -s data.txt loop/QVZdata.txt
ln -s QVZdata.txt loop/data.txt
run --rules loop b.txt
check "a rule file's failure names it" is "$status:$(cat err)" \
  "1:tavrix2html: b.txt: loop/data.txt: I/O error 40"

# FIFOs never make the program wait for ever.
mkfifo out.fifo
run --rules r -o out.fifo b.txt
check "a FIFO without a reader: a clear failure" is "$status:$(cat err)" \
  "1:tavrix2html: b.txt: No reader on the FIFO"
mkdir fiforules
mkfifo fiforules/data.txt
# A writer that holds the FIFO open after its rule, without ever ending it.
exec 9<>fiforules/data.txt
printf 'yellow=hits\r\n' >&9
run --rules fiforules b.txt
check "a rule FIFO whose writer holds it: converted" is "$status:$(cat out)" "0:b.html"
check "a rule FIFO whose writer holds it: its rule read" grep -q 'color="yellow"' b.html
exec 9>&-

check "no temporary file left at the end" no_temporary_files

echo "safety: $passed passed, $failed failed"
[ $failed -eq 0 ]
