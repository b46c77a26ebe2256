# Shared by the command-line test scripts, sourced with the program's path: sets `program`, makes
# a fresh working folder (`work`, removed at the end, whatever its modes) and enters it.
# `run ARGS...` runs the program with its output in out and err and its status in $status;
# `check NAME CONDITION...` counts CONDITION's outcome.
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
