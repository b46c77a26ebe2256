#!/usr/bin/env bash
# The command line's options as --help gives them, and as the man page, the bash completion and
# the options tables and synopses of the README and the manual (docs/manual.md) tell of them: the
# same options everywhere. Also that every option of the man page starts an entry of its own
# (.TP), and that the completion offers values after "--option=" as after "--option".
#
#   tests/options.sh PROGRAM ROOT
set -uo pipefail
program=$1
root=$2
man=$root/packaging/tavrix2html.1.in
completion=$root/packaging/tavrix2html.bash-completion
readme=$root/README.md
manual=$root/docs/manual.md
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

help=$("$program" --help) || fail "--help failed"
# --help: an option at the start of its entry, two or six blanks in.
from_help=$(grep -oE '^ {2}(-[a-z])|^ {6}(--[a-z-]+)' <<<"$help" | tr -d ' ' | sort -u)
# Its usage, up to the first line of text.
usage_help=$(sed '/^Converts/,$d' <<<"$help" | grep -oE '(^|[[ ])--?[a-z][-a-z]*' | tr -d '[ ' | sort -u)

# The man page: the first line after each .TP of OPTIONS, and every option of the SYNOPSIS.
options_man=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$man")
from_man=$(awk '/^\.TP/ { getline; print }' <<<"$options_man" | sed 's/\\-/-/g' |
  grep -oE '^\.B[IR]? "?--?[a-z][-a-z]*' | grep -oE -- '--?[a-z][-a-z]*$' | sort -u)
usage_man=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' "$man" | sed 's/\\-/-/g' |
  grep -oE '(^|[ [])--?[a-z][-a-z]*' | tr -d ' [' | sort -u)
# A line of OPTIONS that names an option as an entry would, right after another entry's text.
while IFS= read -r line; do
  fail "the man page's $line starts no entry of its own (no .TP before it)"
done < <(awk 'prev !~ /^\.TP/ && prev !~ /^\.(B|BR|BI|IR|I)( |$)/ && prev != "" && /^\.BI \\-\\-[a-z-]+ "/ { print } { prev = $0 }' <<<"$options_man")

# The completion: the words offered after "-".
from_completion=$(awk '/\$cur == -\*/ { on = 1 } on { printf "%s ", $0 }' "$completion" |
  sed -E 's/^[^"]*-W "([^"]*)".*/\1/' | tr ' ' '\n' | grep -E '^--?[a-z][-a-z]*$' | sort -u)

# The README and the manual: the first column of the options table, and the synopsis of
# "Converting a capture".
table_of() {
  awk '/^\| option \| effect \|/ { on = 1; next } on && !/^\|/ { exit } on' "$1" |
    cut -d'|' -f2 | grep -oE '`--?[a-z][-a-z]*' | tr -d '`' | sort -u
}
synopsis_of() {
  awk '/^## Converting a capture/ { on = 1 } on && /^```$/ { if (++fences == 2) exit; next } on && fences == 1' "$1" |
    grep -oE '(^|[ [|])--?[a-z][-a-z]*' | tr -d ' [|' | sort -u
}
from_readme=$(table_of "$readme")
usage_readme=$(synopsis_of "$readme")
from_manual=$(table_of "$manual")
usage_manual=$(synopsis_of "$manual")

same() {
  local what=$1 expected=$2 got=$3
  local missing extra
  missing=$(comm -23 <(echo "$expected") <(echo "$got") | tr '\n' ' ')
  extra=$(comm -13 <(echo "$expected") <(echo "$got") | tr '\n' ' ')
  [ -z "$missing" ] || fail "$what lacks $missing"
  [ -z "$extra" ] || fail "$what has $extra, which --help does not"
}
[ "$(wc -l <<<"$from_help")" -ge 20 ] || fail "--help lists only: $from_help"
same "the man page's OPTIONS" "$from_help" "$from_man"
same "the bash completion" "$from_help" "$from_completion"
same "the README's options table" "$from_help" "$from_readme"
same "the man page's SYNOPSIS" "$usage_help" "$usage_man"
same "the README's synopsis" "$usage_help" "$usage_readme"
same "the manual's options table" "$from_help" "$from_manual"
same "the manual's synopsis" "$usage_help" "$usage_manual"

# Values are offered after "--format=" as after "--format"; a file name is not.
completes() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tavrix2html; echo "${COMPREPLY[*]}"' \
    _ "$completion" "$@"
}
for words in "--format p" "--format = p"; do
  # shellcheck disable=SC2086
  got=$(cd "$root" && completes tavrix2html $words)
  [ "$got" = page ] || fail "tavrix2html ${words// /}<TAB> offers '$got', not page"
done
got=$(cd "$root" && completes tavrix2html --input =)
[ "$got" = "auto text terminal" ] || fail "tavrix2html --input=<TAB> offers '$got'"
got=$(cd "$root" && completes tavrix2html --no-ch)
[ "$got" = "--no-charts" ] || fail "tavrix2html --no-ch<TAB> offers '$got'"

if [ "$failures" -eq 0 ]; then
  echo "options: --help, the man page, the completion, the README and the manual agree ($(wc -l <<<"$from_help") options)"
fi
exit $((failures > 0))
