#!/usr/bin/env bash
# A long conversion ended by a signal part way: the document of that name stays byte for byte,
# and no temporary file is left (SIGKILL, which no program can catch, leaves at most that one).
set -u
# Job control, so that the runs started in the background take SIGINT as in a terminal.
set -m
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/cli/lib.sh
source "$here/lib.sh" "$1"
export XDG_CONFIG_HOME="$work/noconfig"
temporary_files() { find . -maxdepth 1 -name '.tavrix-*' | wc -l; }

mkdir r
printf 'hit={source} hits {target} for\r\nplayer=Bob\r\n' >r/data.txt
# A 300 MB capture of combat lines, which takes a second or more to convert. (Lines of NUL bytes
# in a sparse file would be quicker to make, but convert within 0.2 s.)
yes $'Bob hits the orc for 5 damage!\r\nThe orc misses Bob.\r' | head -c $((300 * 1024 * 1024)) >big.txt
check "a 300 MB capture" is "$(stat -c %s big.txt)" $((300 * 1024 * 1024))
printf 'the good document\r\n' >old.keep

# Starts the conversion of big.txt into big.html, which holds the good document, and sends it
# the signal after 0.2 s, once the document is being written; the run's exit status.
interrupt() { # SIGNAL
  cp old.keep big.html
  "$program" --rules r big.txt >out 2>err &
  local pid=$! _
  sleep 0.2
  for _ in $(seq 100); do
    [ "$(temporary_files)" -gt 0 ] && break
    sleep 0.05
  done
  writing=$(temporary_files)
  kill -s "$1" "$pid"
  wait "$pid" 2>/dev/null
}

# No core dump of SIGQUIT in the test's folder.
ulimit -c 0
for signal in INT TERM HUP QUIT PIPE; do
  interrupt "$signal"
  status=$?
  check "SIG$signal: the document was being written" is "$writing" 1
  check "SIG$signal: the program ended by the signal" is "$status" $((128 + $(kill -l "$signal")))
  check "SIG$signal: the good document stays" cmp -s big.html old.keep
  check "SIG$signal: no temporary file" is "$(temporary_files)" 0
done

interrupt KILL
status=$?
check "SIGKILL: the program ended by the signal" is "$status" 137
check "SIGKILL: the good document stays" cmp -s big.html old.keep
check "SIGKILL: at most the temporary file" test "$(temporary_files)" -le 1
# What it leaves is a hidden file no run reads or writes: a later run converts as ever.
left=$(find . -maxdepth 1 -name '.tavrix-*')
printf 'Bob hits the orc for 5 damage!\r\n' >small.txt
run --rules r small.txt
check "after SIGKILL: a later run converts" is "$status:$(cat out)" "0:small.html"
check "after SIGKILL: what was left is untouched" is "$(find . -maxdepth 1 -name '.tavrix-*')" "$left"

echo "signals: $passed passed, $failed failed"
[ $failed -eq 0 ]
