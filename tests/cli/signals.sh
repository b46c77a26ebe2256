#!/usr/bin/env bash
# A conversion ended by a signal part way: the document of that name stays byte for byte, and no
# temporary file is left (SIGKILL, which no program can catch, leaves at most that one).
# The capture is a FIFO whose writer the test holds open: the program converts what comes as it
# comes and cannot end before the writer does, so the signal always finds it converting, with its
# document part written, however fast it is.
set -u
# Job control, so that the runs started in the background take SIGINT as in a terminal.
set -m
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/cli/lib.sh
source "$here/lib.sh" "$1"
export XDG_CONFIG_HOME="$work/noconfig"
temporary_files() { find . -maxdepth 1 -name '.tavrix-*' | wc -l; }
# The temporary document has bytes in it: the run has passed its start and is writing.
writing() { [ -n "$(find . -maxdepth 1 -name '.tavrix-*' -size +0c)" ]; }
feed() { timeout 60 cat lines.txt >&3; }

mkdir r
printf 'hit={source} hits {target} for\r\nplayer=Bob\r\n' >r/data.txt
# A megabyte of combat lines: past the first 64 KB that tell text from a terminal stream, and
# several times the document's buffer once converted, so that part of it reaches the file.
yes $'Bob hits the orc for 5 damage!\r\nThe orc misses Bob.\r' | head -c $((1024 * 1024)) >lines.txt
mkfifo big.txt
printf 'the good document\r\n' >old.keep

# Starts the conversion of the FIFO big.txt into big.html, which holds the good document, feeds
# it the lines while holding the writer's end open, and sends it the signal once its temporary
# document has bytes in it; the run's exit status in $status.
interrupt() { # SIGNAL
  cp old.keep big.html
  # What an earlier run failed to remove counts against that run alone.
  rm -f ./.tavrix-*
  # The writer is there before the program opens the FIFO, and stays until the program has
  # ended; the program is not given its descriptor.
  exec 3<>big.txt
  "$program" --rules r big.txt >out 2>err 3>&- &
  local pid=$!
  check "SIG$1: the lines taken in" feed
  check "SIG$1: the document being written" await 60 writing
  temporaries=$(temporary_files)
  converting=$(ended "$pid" && echo ended || echo converting)
  kill -s "$1" "$pid"
  finish "SIG$1" "$pid" 60
  exec 3>&-
}

# No core dump of SIGQUIT in the test's folder.
ulimit -c 0
for signal in INT TERM HUP QUIT PIPE; do
  interrupt "$signal"
  check "SIG$signal: one temporary document" is "$temporaries" 1
  check "SIG$signal: the program still converting at the signal" is "$converting" converting
  check "SIG$signal: the program ended by the signal" is "$status" $((128 + $(kill -l "$signal")))
  check "SIG$signal: the good document stays" cmp -s big.html old.keep
  check "SIG$signal: no temporary file" is "$(temporary_files)" 0
done

interrupt KILL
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
