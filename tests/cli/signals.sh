#!/usr/bin/env bash
# A conversion ended by a signal part way: the document of that name stays byte for byte, and no
# temporary file is left (SIGKILL, which no program can catch, leaves at most that one, which the
# next run of the same document removes).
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
for signal in INT TERM HUP QUIT PIPE USR1 USR2 ALRM VTALRM PROF XCPU RTMIN; do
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
# What it leaves is a hidden file no run of another document reads or writes: that run converts
# as ever.
left=$(find . -maxdepth 1 -name '.tavrix-*')
check "SIGKILL: the temporary file left" test -n "$left"
printf 'Bob hits the orc for 5 damage!\r\n' >small.txt
run --rules r small.txt
check "after SIGKILL: a later run converts" is "$status:$(cat out)" "0:small.html"
check "after SIGKILL: what was left is untouched" is "$(find . -maxdepth 1 -name '.tavrix-*')" "$left"

# A later run of the same document removes it, but only what is surely left: not a file of
# another user's, nor one written since that run started.
left_only() { is "$(find . -maxdepth 1 -name '.tavrix-*')" "$left"; }
if [ "$(id -u)" = 0 ]; then
  chown 65534 "$left"
  run --rules r -o big.html small.txt
  check "another user's: the run converts" is "$status:$(cat big.html)" "0:$(cat small.html)"
  check "another user's: kept" left_only
  chown 0 "$left"
fi
touch -d '+1 hour' "$left"
run --rules r -o big.html small.txt
check "newer than the run: the run converts" is "$status" 0
check "newer than the run: kept" left_only
touch -d '1 hour ago' "$left"
run --rules r -o big.html small.txt
check "left by a killed run: the run converts" is "$status" 0
check "left by a killed run: removed" is "$(temporary_files)" 0

# Nor the temporary document of a run in progress, whatever its age: that run still holds it.
cp old.keep big.html
exec 3<>big.txt
"$program" --rules r big.txt >out 2>err 3>&- &
pid=$!
check "in progress: the lines taken in" feed
check "in progress: the document being written" await 60 writing
held=$(find . -maxdepth 1 -name '.tavrix-*' -printf '%i %f')
touch -d '1 hour ago' ./.tavrix-*
"$program" --rules r -o big.html small.txt >/dev/null 2>&1
check "in progress: the other run converts" cmp -s big.html small.html
check "in progress: its temporary document kept" is "$(find . -maxdepth 1 -name '.tavrix-*' -printf '%i %f')" "$held"
exec 3>&-
finish "in progress" "$pid" 60
check "in progress: that run ends converted" is "$status:$(cat out)" "0:big.html"
check "in progress: its document in place" grep -q '</html>' big.html
check "in progress: no temporary file" is "$(temporary_files)" 0

echo "signals: $passed passed, $failed failed"
[ $failed -eq 0 ]
