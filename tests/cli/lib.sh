# Shared by the command-line test scripts, sourced with the program's path: sets `program`, makes
# a fresh working folder (`work`, removed at the end, whatever its modes) and enters it.
# `run ARGS...` runs the program with its output in out and err and its status in $status;
# `check NAME CONDITION...` counts CONDITION's outcome;
# `await SECONDS CONDITION...` waits until CONDITION holds, false once SECONDS have passed;
# `finish NAME PID SECONDS` waits for a run started in the background to end.
program=$(realpath "$1")
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

passed=0
failed=0

check() {  # check NAME CONDITION...
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    echo "  stdout: $(cat out 2>/dev/null)"
    echo "  stderr: $(cat err 2>/dev/null)"
    failed=$((failed + 1))
  fi
}
run() { "$program" "$@" >out 2>err; status=$?; }
is() { [ "$1" = "$2" ]; }
# A test waits for what the program does, never for a time it must beat: CONDITION is looked at
# again every 10 ms, and the bound is only there so that a run that never gets there fails
# instead of hanging the test, however slow the machine.
await() {  # await SECONDS CONDITION...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.01
  done
}
# Whether the process has ended: gone from /proc, or a zombie there, as an ended child stays until
# its parent waits for it.
ended() {  # ended PID
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
  stat=${stat##*) }
  [ "${stat%% *}" = Z ]
}
# The run's exit status in $status; one that has not ended within SECONDS is a failure, and
# is killed.
finish() {  # finish NAME PID SECONDS
  # (The notices job control gives of an ended run go nowhere.)
  if ! await "$3" ended "$2" 2>/dev/null; then
    echo "FAIL $1: the run has not ended after $3 s"
    failed=$((failed + 1))
    kill -s KILL "$2"
  fi
  wait "$2" 2>/dev/null
  status=$?
}
