#!/usr/bin/env bash
# The command line's interface: arguments, output paths, diagnostics and exit statuses.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/cli/lib.sh
source "$here/lib.sh" "$1"

mkdir rules empty
printf 'hit={source} hits {target} for\r\nplayer=Bob\r\n' >rules/data.txt
printf 'Bob hits the orc for 5 damage!\r\n' >fight.txt
export XDG_CONFIG_HOME="$work/empty"

# Usage errors: status 2 and the usage text.
for args in "" "--bogus fight.txt" "--font-size 4 fight.txt" "-o x.html fight.txt fight.txt" \
  "--font-size" "--format pdf fight.txt" "--forum --format page fight.txt" \
  "--format page --palette sepia fight.txt" "--palette classic fight.txt" \
  "--forum --format discord fight.txt" "--format bbcode --max-chars 99 fight.txt" \
  "--max-chars 500 fight.txt" "--format discord --palette dark fight.txt" \
  "--no-charts fight.txt" "--forum --no-charts fight.txt" "--format bbcode --no-charts fight.txt"; do
  # shellcheck disable=SC2086
  run $args
  check "usage error for '$args'" is "$status" 2
  check "usage text for '$args'" grep -q '^Usage: tavrix2html' err
  check "nothing on stdout for '$args'" is "$(cat out)" ""
done
run ""
check "an empty capture name is a usage error" is "$status" 2
run --help
check "--help" is "$status$(head -c 18 out)" "0Usage: tavrix2html"
run --version
version=$(sed -n 's/^project(tavrix2html VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")
check "--version" is "$status$(cat out)" "0tavrix2html $version"
# What was asked for goes to standard output: when it cannot, the program fails.
for args in --help --version "--rules rules --check-rules"; do
  # shellcheck disable=SC2086
  "$program" $args >/dev/full 2>err
  check "$args onto a full disk" is "$?:$(cat err)" "1:tavrix2html: standard output: Disk full"
  # shellcheck disable=SC2086
  "$program" $args >&- 2>err
  check "$args onto a closed standard output" is "$?:$(cat err)" \
    "1:tavrix2html: standard output: I/O error 9"
done

# A conversion prints the output path, exactly as derived from the capture as given.
run --rules rules fight.txt
check "converts" is "$status:$(cat out)" "0:fight.html"
check "names the player" grep -q '>Bob<' fight.html
run --rules rules "$work/fight.txt" --forum
check "absolute path, forum" is "$status:$(cat out)" "0:$work/fight.txt.mfc"
check "forum has no head" is "$(head -c 1 fight.txt.mfc)" "["
run --rules rules --no-damage --terminal-font --font-size 3 fight.txt
check "options" is "$status" 0
check "no summary" bash -c '! grep -q "Grand Total" fight.html'
check "pre block and size 3" grep -q '^<font size="3"' fight.html

# --format: html is the classic document, forum the same as --forum, page the modern page named as
# the HTML document.
run --rules rules --format html fight.txt
check "--format html" is "$status:$(head -c 6 fight.html)" "0:<html>"
run --rules rules --format forum fight.txt
check "--format forum" is "$status:$(cat out):$(head -c 1 fight.txt.mfc)" "0:fight.txt.mfc:["
run --rules rules --forum --format forum fight.txt
check "--forum with --format forum" is "$status" 0
run --rules rules --format page --palette classic fight.txt
check "--format page" is "$status:$(cat out):$(head -n 1 fight.html)" "0:fight.html:<!DOCTYPE html>"
check "page names the player" grep -q '<th scope=row>Bob<' fight.html

# -o PATH and -o -.
run --rules rules -o elsewhere.htm fight.txt
check "-o PATH" is "$status:$(cat out)" "0:elsewhere.htm"
check "-o PATH written" grep -q '</html>' elsewhere.htm
run --rules rules -o - fight.txt
check "-o - writes the document alone" is "$status:$(head -n 1 out)" $'0:<html>\r'
ends_with_end() { tail -c 9 out | cmp -s - <(printf '</html>\r\n'); }
check "-o - ends with the document end" ends_with_end

# The forms for posts: their names, and the messages alone on stdout with -o -.
run --rules rules --format bbcode fight.txt
check "bbcode" is "$status:$(cat out)" "0:fight.bbcode.txt"
check "bbcode colours" grep -q '^\[color=#C8102E\]Bob hits the orc' fight.bbcode.txt
cp fight.txt fight
run --rules rules --format discord --palette classic --max-chars 2500 fight
check "discord, a capture without an extension" is "$status:$(cat out)" "0:fight.discord.txt"
run --rules rules --format discord -o - fight.txt
check "-o - writes the messages alone" is "$status:$(head -n 1 out)" '0:```'
run --rules rules --format forum fight.txt
check "--format forum is --forum" cmp -s fight.txt.mfc <("$program" --rules rules --forum -o - fight.txt)

# Refused and failed captures: one line each on stderr, status 1, the others still converted.
cp fight.txt mydata.txt
run --rules rules mydata.txt missing.txt fight.txt
check "status 1" is "$status" 1
check "only the converted one printed" is "$(cat out)" "fight.html"
check "diagnostics" is "$(cat err)" "tavrix2html: mydata.txt: Don't convert your data file! That would be bad.
tavrix2html: missing.txt: File not found"
check "refused capture not written" test ! -e mydata.html
run --rules rules -o /dev/full fight.txt
check "full disk" is "$status:$(cat out):$(cat err)" "1::tavrix2html: fight.txt: Disk full"
mkdir folder.txt
run --rules rules folder.txt
check "a folder" is "$status:$(cat err)" "1:tavrix2html: folder.txt: File access denied"

# --explain: one line per capture line on stdout, the status of a conversion; --check-rules: the
# findings and a count, status 1 with any.
run --rules rules --explain fight.txt
check "explains" is "$status:$(cut -f1,2 out | tail -n 1)" "0:1	data.txt:1 hit"
run --rules rules --explain missing.txt
check "explains a conversion's failure" is "$status:$(cat err)" "1:tavrix2html: missing.txt: File not found"
for args in "--explain fight.txt fight.txt" "--explain -o x fight.txt" "--check-rules fight.txt" \
  "--check-rules --explain"; do
  # shellcheck disable=SC2086
  run --rules rules $args
  check "usage error for '$args'" is "$status" 2
done
run --rules nowhere --check-rules
check "--check-rules of a folder that is not there" is "$status:$(head -n 1 err)" \
  "2:tavrix2html: --rules: nowhere: File not found"
run --rules rules --check-rules
check "clean rules" is "$status:$(cat out)" "0:1 rules, 1 roster names, 0 warnings"
mkdir typo && printf 'hti=x\r\n' >typo/data.txt
run --rules typo --check-rules
check "a finding" is "$status:$(tail -n 1 out)" "1:1 rules, 0 roster names, 1 warnings"
check "the finding's line" grep -q '^typo/data.txt:1: warning: the class "hti"' out

# Rule files: the program's folder when it holds one, else the per-user folder.
mkdir bin config config/tavrix2html
cp "$program" bin/tavrix2html
printf 'yellow=hits\r\n' >config/tavrix2html/data.txt
XDG_CONFIG_HOME="$work/config" bin/tavrix2html fight.txt >out 2>err
check "per-user rule folder" grep -q 'color="yellow"' fight.html
printf 'white=hits\r\n' >bin/QVZdata.txt
XDG_CONFIG_HOME="$work/config" bin/tavrix2html fight.txt >out 2>err
check "program's folder first" grep -q 'color="#FFFFFF"' fight.html
HOME="$work" XDG_CONFIG_HOME="" "$program" fight.txt >out 2>err
check "~/.config without the variable" grep -q 'color="#C0C0C0"' fight.html
mkdir -p .config/tavrix2html && cp config/tavrix2html/data.txt .config/tavrix2html/
HOME="$work" XDG_CONFIG_HOME="" "$program" fight.txt >out 2>err
check "~/.config/tavrix2html" grep -q 'color="yellow"' fight.html

echo "cli: $passed passed, $failed failed"
[ $failed -eq 0 ]
