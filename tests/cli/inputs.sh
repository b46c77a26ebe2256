#!/usr/bin/env bash
# Captures as players have them, on the command line: --input, LF line ends, terminal streams, and
# the two warnings with their places among the other output.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fixtures=$here/../e2e
# shellcheck source=tests/cli/lib.sh
source "$here/lib.sh" "$1"
export XDG_CONFIG_HOME="$work/config"
mkdir rules config
printf 'hit={source} hits {target} for\r\nplayer=Bob\r\n' >rules/data.txt
printf 'Bob hits the orc for 5 damage!\r\n' >fight.txt

# --input takes one of three words.
for args in "--input bogus fight.txt" "--input fight.txt" "--input Text fight.txt"; do
  # shellcheck disable=SC2086
  run --rules rules $args
  check "usage error for '$args'" is "$status" 2
  check "usage text for '$args'" grep -q '^Usage: tavrix2html' err
done
for mode in auto text terminal; do
  run --rules rules --input "$mode" fight.txt
  check "--input $mode" is "$status:$(cat out):$(cat err)" "0:fight.html:"
done

# A terminal stream gives the document of the text it shows, read by its first bytes or as told;
# as text it is its bytes.
for options in "" "--forum" "--terminal-font --no-damage" "--forum --terminal-font"; do
  # shellcheck disable=SC2086
  "$program" --rules "$fixtures/terminal" $options -o plain.doc "$fixtures/terminal/plain.txt" \
    >/dev/null 2>&1
  for mode in auto terminal; do
    # shellcheck disable=SC2086
    "$program" --rules "$fixtures/terminal" $options --input $mode -o stream.doc \
      "$fixtures/terminal/capture.txt" >/dev/null 2>&1
    check "terminal stream, --input $mode [$options]" cmp -s stream.doc plain.doc
  done
done
"$program" --rules "$fixtures/terminal" --input text -o raw.doc "$fixtures/terminal/capture.txt" >/dev/null
check "terminal stream as text keeps its bytes" grep -qa $'\e\\[79D' raw.doc

# LF line ends in the capture and the rule file: the document of the same with CR LF.
mkdir crlf
sed 's/$/\r/' "$fixtures/lf-log/data.txt" >crlf/data.txt
sed 's/$/\r/' "$fixtures/lf-log/capture.txt" >crlf/capture.txt
for options in "" "--forum" "--terminal-font"; do
  # shellcheck disable=SC2086
  "$program" --rules "$fixtures/lf-log" $options -o lf.doc "$fixtures/lf-log/capture.txt" \
    >/dev/null 2>&1
  # shellcheck disable=SC2086
  "$program" --rules crlf $options -o crlf.doc crlf/capture.txt >/dev/null 2>&1
  check "LF log reads as its CR LF lines [$options]" cmp -s lf.doc crlf.doc
done
check "the LF log's damage summary is filled" grep -q '>Brynn<' crlf.doc

# No rule file: one warning, before anything else of the first capture whose run finds none,
# and none for a refused capture; it says how to set up the starter rules there.
nowarn="tavrix2html: warning: no data.txt or QVZdata.txt in"
nowarn_tail="; lines get the built-in recognitions only (tavrix2html --init-rules NAME --rules empty \
writes the starter rules there, NAME your character's)"
nowarn_own="; lines get the built-in recognitions only (tavrix2html --init-rules NAME writes the \
starter rules there, NAME your character's)"
mkdir -p empty
cp fight.txt other.txt
"$program" --rules empty mydata.txt missing.txt fight.txt other.txt >both 2>&1
status=$?
check "no rules: status" is "$status" 1
check "no rules: once, before the first run's own message" is "$(cat both)" \
  "tavrix2html: mydata.txt: Don't convert your data file! That would be bad.
$nowarn empty$nowarn_tail
tavrix2html: missing.txt: File not found
fight.html
other.html"
"$program" -j 2 fight.txt other.txt >both 2>&1
check "no rules: the folder the program resolved" is "$(cat both)" \
  "$nowarn $work/config/tavrix2html$nowarn_own
fight.html
other.html"
"$program" --rules empty -o - fight.txt >doc 2>err
check "no rules, document on stdout" is "$(cat err)" "$nowarn empty$nowarn_tail"
run --rules rules fight.txt
check "rules found: no warning" is "$status:$(cat err)" "0:"

# A byte 26 with bytes after it: a warning after the path line; one at the very end is none.
printf 'Bob hits the orc for 5 damage!\r\n\032more\r\n' >marked.txt
printf 'Bob hits the orc for 5 damage!\r\n\032' >ended.txt
"$program" --rules rules marked.txt ended.txt fight.txt >both 2>&1
status=$?
check "end-of-file mark" is "$status:$(cat both)" "0:marked.html
tavrix2html: marked.txt: warning: the end-of-file mark (byte 26) at offset 32 ends the conversion; the bytes after it are not converted
ended.html
fight.html"
printf '\e[1mBob hits the orc\b\b\bthe orc for 5 damage!\032\e[1m' >stream.txt
run --rules rules -o - stream.txt
check "end-of-file mark of a terminal stream" is "$status:$(cat err)" \
  "0:tavrix2html: stream.txt: warning: the end-of-file mark (byte 26) at offset 44 ends the conversion; the bytes after it are not converted"

# A terminal stream of CR line ends alone is one line through the terminal: said, and how to
# read it otherwise; text read as text, or with an LF, is not.
printf '\e[1mBob hits the orc for 5 damage!\rBob hits the orc for 6 damage!\r' >cr.txt
printf '\e[1mBob hits the orc\rBob hits the orc for 6 damage!\r\n' >crlf.txt
"$program" --rules rules --input terminal cr.txt crlf.txt >both 2>&1
status=$?
check "CRs but no LF" is "$status:$(cat both)" "0:cr.html
tavrix2html: cr.txt: warning: the terminal stream holds CRs but no LF in its first 64 KB, and only LF ends its lines, so they are one; --input text reads each CR as a line end
crlf.html"
run --rules rules --input text -o - cr.txt
check "CRs but no LF, read as text" is "$status:$(cat err)" "0:"

echo "inputs: $passed passed, $failed failed"
[ $failed -eq 0 ]
