#!/usr/bin/env bash
# Every failure a user can cause: status 1 and exactly one stderr line
# "tavrix2html: PATH: MESSAGE" with one of the program's messages, never an exception's name or a
# library's own text; and the capture and the rule files are left as they were.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/cli/lib.sh
source "$here/lib.sh" "$1"
export XDG_CONFIG_HOME="$work/noconfig"

fail() {
  echo "FAIL $1"
  echo "  status: $status"
  echo "  stderr: $(cat -A err 2>/dev/null)"
  failed=$((failed + 1))
}

# expect NAME STATUS STDERR-LINE -- ARGS...: runs the program with a time limit, so a run that
# waits for ever fails too.
expect() {
  local name=$1 want_status=$2 want_err=$3
  shift 4
  timeout 60 "$program" "$@" >out 2>err </dev/null
  status=$?
  check_result "$name" "$want_status" "$want_err"
}
check_result() {
  local name=$1 want_status=$2 want_err=$3
  if [ "$status" != "$want_status" ]; then
    fail "$name: status"
  elif grep -qaiE 'std::|terminate|what\(\)|exception|basic_string|abort|sanitizer|runtime error' err; then
    fail "$name: the library's own text"
  elif [ -n "$want_err" ] && [ "$(cat err)" != "$want_err" ]; then
    fail "$name: message"
  elif [ -n "$want_err" ] && [ "$(wc -l <err)" != "$(printf '%s\n' "$want_err" | wc -l)" ]; then
    fail "$name: not one line per failure"
  elif [ -z "$want_err" ] && [ -s err ]; then
    fail "$name: unexpected stderr"
  else
    passed=$((passed + 1))
  fi
}
unchanged() { # NAME FILE COPY
  if cmp -s "$2" "$3"; then passed=$((passed + 1)); else
    status=-
    fail "$1: $2 changed"
  fi
}

mkdir rules
printf 'hit={source} hits {target} for\r\nplayer=Bob\r\nmonster=orc\r\n' >rules/data.txt
cp rules/data.txt rules.keep
printf 'Bob hits the orc for 5 damage!\r\nThe orc misses Bob.\r\n' >fight.txt
cp fight.txt fight.keep
r=(--rules rules)

# The capture cannot be read.
expect "missing capture" 1 "tavrix2html: nothere.txt: File not found" -- "${r[@]}" nothere.txt
mkdir folder.txt
expect "capture is a folder" 1 "tavrix2html: folder.txt: File access denied" -- "${r[@]}" folder.txt
expect "capture under a file" 1 "tavrix2html: fight.txt/x.txt: File not found" -- \
  "${r[@]}" fight.txt/x.txt
long=$(printf 'n%.0s' $(seq 300)).txt
expect "name too long" 1 "tavrix2html: $long: Invalid filename" -- "${r[@]}" "$long"
ln -s loop2.txt loop1.txt
ln -s loop1.txt loop2.txt
expect "symbolic link loop" 1 "tavrix2html: loop1.txt: I/O error 40" -- "${r[@]}" loop1.txt
expect "unreadable after opening" 1 "tavrix2html: /proc/self/mem: I/O error 5" -- \
  "${r[@]}" -o mem.html /proc/self/mem
if [ "$(id -u)" != 0 ]; then
  cp fight.txt locked.txt
  chmod 000 locked.txt
  expect "capture without read permission" 1 "tavrix2html: locked.txt: File access denied" -- \
    "${r[@]}" locked.txt
fi
# A FIFO capture is read as cat reads it: its writer may come after the run starts.
mkfifo pipe.txt
(cat fight.txt >pipe.txt) &
expect "FIFO whose writer comes late" 0 "" -- "${r[@]}" -o pipe.html pipe.txt
wait
"$program" "${r[@]}" -o whole.html fight.txt >/dev/null
unchanged "FIFO whose writer comes late: all it wrote" pipe.html whole.html

# Names with blanks, quotes, control bytes and bytes that are no UTF-8: still one line.
nl_name=$'two\nlines.txt'
expect "newline in a name" 1 "tavrix2html: two\\nlines.txt: File not found" -- "${r[@]}" "$nl_name"
odd_name=$'it\'s "odd" \x01\xff.txt'
expect "quotes and odd bytes" 1 $'tavrix2html: it\'s "odd" \\001\xff.txt: File not found' -- \
  "${r[@]}" "$odd_name"
cp fight.txt "$odd_name"
expect "odd name converts" 0 "" -- "${r[@]}" "$odd_name"
# The list of paths too: one line for each document, escaped as in the messages.
cp fight.txt "$nl_name"
expect "newline in a name converts" 0 "" -- "${r[@]}" --report csv "$nl_name"
if [ "$(cat out)" = 'two\nlines.html
two\nlines.report.csv' ]; then passed=$((passed + 1)); else
  fail "newline in a name: the paths listed"
fi

# The output cannot be written.
expect "output folder missing" 1 "tavrix2html: fight.txt: no/such: Folder not found" -- \
  "${r[@]}" -o no/such/out.html fight.txt
expect "output folder a file" 1 "tavrix2html: fight.txt: fight.txt: Folder not found" -- \
  "${r[@]}" -o fight.txt/out.html fight.txt
# The page of a capture this large sets its text aside in a file of $TMPDIR for -o -.
yes 'Bob hits the orc for 5 damage!' | head -n 100000 >large.txt
TMPDIR=$work/gone expect "TMPDIR missing" 1 "tavrix2html: large.txt: $work/gone: Folder not found" -- \
  "${r[@]}" --format page -o - large.txt
if command -v python3 >/dev/null; then
  python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("socket.txt")'
  expect "capture is a socket" 1 "tavrix2html: socket.txt: Not a file or a device" -- \
    "${r[@]}" socket.txt
  expect "output is a socket" 1 "tavrix2html: fight.txt: Not a file or a device" -- \
    "${r[@]}" -o socket.txt fight.txt
fi
mkdir taken.html
expect "output is a folder" 1 "tavrix2html: fight.txt: File access denied" -- \
  "${r[@]}" -o taken.html fight.txt
expect "disk full" 1 "tavrix2html: fight.txt: Disk full" -- "${r[@]}" -o /dev/full fight.txt
"$program" "${r[@]}" -o - fight.txt >/dev/full 2>err
status=$?
check_result "standard output full" 1 "tavrix2html: fight.txt: Disk full"
"$program" "${r[@]}" -o - fight.txt >&- 2>err
status=$?
check_result "standard output closed" 1 "tavrix2html: fight.txt: I/O error 9"
"$program" "${r[@]}" fight.txt >/dev/full 2>err
status=$?
check_result "no room to report the document" 1 "tavrix2html: standard output: Disk full"
if [ "$(id -u)" != 0 ]; then
  mkdir ro && chmod 555 ro
  expect "output folder not writable" 1 "tavrix2html: fight.txt: File access denied" -- \
    "${r[@]}" -o ro/out.html fight.txt
fi

# The output would replace the capture.
ln -s fight.txt link.html
ln fight.txt hard.html
cp fight.txt page.html
expect "output is the capture" 1 "tavrix2html: fight.txt: File access denied" -- \
  "${r[@]}" -o fight.txt fight.txt
expect "output links to the capture" 1 "tavrix2html: fight.txt: File access denied" -- \
  "${r[@]}" -o link.html fight.txt
expect "output is a hard link" 1 "tavrix2html: fight.txt: File access denied" -- \
  "${r[@]}" -o hard.html fight.txt
expect "derived name is the capture" 1 "tavrix2html: page.html: File access denied" -- \
  "${r[@]}" page.html
unchanged "replaced capture" fight.txt fight.keep
unchanged "derived name" page.html fight.keep

# The rule files cannot be read; the run stops before the capture is looked at.
mkdir -p badrules/data.txt
expect "rule file is a folder" 1 "tavrix2html: fight.txt: badrules/data.txt: File access denied" -- \
  --rules badrules fight.txt
mkdir memrules && ln -s /proc/self/mem memrules/QVZdata.txt
expect "rule file unreadable" 1 "tavrix2html: fight.txt: memrules/QVZdata.txt: I/O error 5" -- \
  --rules memrules fight.txt
# A rule file past 1 GiB is no list of rules: refused before it is read, named.
mkdir hugerules && truncate -s 1025M hugerules/data.txt
expect "rule file too large" 1 "tavrix2html: fight.txt: hugerules/data.txt: File too large" -- \
  --rules hugerules fight.txt
expect "rule file too large, checked" 1 "" -- --rules hugerules --check-rules
if [ "$(head -n 1 out)" = "hugerules/data.txt: error: File too large" ]; then
  passed=$((passed + 1))
else
  fail "rule file too large, checked: the finding"
fi
# A rule file larger than the memory there is: the check fails as a conversion does. (Only
# where the program runs under such a limit at all: not with the sanitizers.)
mkdir zerorules && ln -s /dev/zero zerorules/data.txt
if (ulimit -v 1000000 && "$program" --version) >/dev/null 2>&1; then
  for args in "fight.txt" "--check-rules"; do
    # shellcheck disable=SC2086
    (ulimit -v 1000000 && exec timeout 60 "$program" --rules zerorules $args) >out 2>err
    status=$?
    [ "$args" = fight.txt ] && name=fight.txt || name=zerorules
    check_result "rule file beyond the memory ($args)" 1 "tavrix2html: $name: Out of memory"
  done
fi

# Many combatants and sums past the 32-bit range are counted.
{
  printf 'hit={source} hits {target} for\r\n'
  for i in $(seq 100 160); do printf 'player=P%s\r\n' "$i"; done
} >crowd.rules
mkdir crowd && mv crowd.rules crowd/data.txt
for i in $(seq 100 159); do printf 'P%s hits P%s for 1 damage!\r\n' "$i" $((i + 1)); done >crowd.txt
expect "sixty combatants" 0 "" -- --rules crowd crowd.txt
if grep -q '>P159<' crowd.html; then passed=$((passed + 1)); else
  status=-
  fail "sixty combatants: the sixtieth has no row"
fi
printf 'Bob hits the orc for 999999999 damage!\r\n%.0s' 1 2 3 >big.txt
expect "damage past 32 bits" 0 "" -- "${r[@]}" big.txt
expect "no damage: no overflow" 0 "" -- "${r[@]}" --no-damage big.txt

# One line per failed capture, and the good one still converted.
expect "several captures" 1 "tavrix2html: nothere.txt: File not found
tavrix2html: folder.txt: File access denied" -- "${r[@]}" nothere.txt fight.txt folder.txt
if [ "$(cat out)" = "fight.html" ]; then passed=$((passed + 1)); else
  status=-
  fail "several captures: stdout"
fi

unchanged "capture" fight.txt fight.keep
unchanged "rule file" rules/data.txt rules.keep

echo "robust: $passed passed, $failed failed"
[ $failed -eq 0 ]
