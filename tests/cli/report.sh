#!/usr/bin/env bash
# The command line's session report: --report and --duration, where the report goes, what is
# printed, and a report that cannot be written.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/cli/lib.sh
source "$here/lib.sh" "$1"

mkdir rules empty
printf 'hit={source} hits {target} for\r\nplayer=Bob\r\n' >rules/data.txt
printf '*Combat Engaged*\r\nBob hits the orc for 5 damage!\r\nYou gain 30 experience.\r\n' >fight.txt
export XDG_CONFIG_HOME="$work/empty"

for args in "--report xml fight.txt" "--duration 10 fight.txt" "--report json --duration 0 fight.txt" \
  "--report json --duration x fight.txt" "--report json --duration 99999999999999999999 fight.txt" \
  "--report" "--report json -o /dev/null fight.txt" "--report json -o - fight.txt" \
  "--report-path r.json fight.txt" "--report json --report-path r.json fight.txt fight.txt" \
  "--report json --report-path - fight.txt"; do
  # shellcheck disable=SC2086
  run --rules rules $args
  check "usage error for '$args'" is "$status:$(cat out)" "2:"
  check "usage text for '$args'" grep -q '^Usage: tavrix2html' err
done
run --rules rules --report json --report-path "" fight.txt
check "an empty report path" is "$status:$(cat out):$(head -n 1 err)" "2::tavrix2html: empty report path"
run --help
check "--help tells of the report's path" grep -q -- '--report-path PATH puts it at PATH' out

# The report's path is printed after the document's.
run --rules rules --report json --duration 30 fight.txt
check "json beside the capture" is "$status:$(cat out)" "0:fight.html
fight.report.json"
check "experience per hour" grep -q '"experience_per_hour": 60,' fight.report.json
# Without a report the page shows it too.
run --rules rules --format page --duration 30 -o page.html fight.txt
check "experience per hour on the page" grep -q '<dt>Experience per hour<dd>60<small>over 30 minutes' page.html
rm -f page.html
run --rules rules --forum --report csv fight.txt
check "csv, named as the HTML document is" is "$status:$(cat out)" "0:fight.txt.mfc
fight.report.csv"
check "csv rows" is "$(tr -d '\r' <fight.report.csv | sed '/^$/q' | cut -d, -f1-8)" "scope,fight,first_line,last_line,ended_by,experience,kills,player
fight,1,1,3,end_of_capture,30,1,Bob
capture,,1,3,,30,1,Bob"
check "csv tables after the players'" is "$(tr -d '\r' <fight.report.csv | grep -c '^table,')" 10
run --rules rules --report json -o page.htm fight.txt
check "-o PATH" is "$status:$(cat out)" "0:page.htm
page.htm.report.json"
rm -f ./*.report.*
run --rules rules --report csv --report-path figures.csv -o - fight.txt
check "-o - writes the document alone" is "$status:$(tail -c 9 out | tr -d '\r\n')" "0:</html>"
check "--report-path: the report there, and only there" is \
  "$(head -c 5 figures.csv):$(echo ./*.report.*)" "scope:./*.report.*"
run --rules rules --report json --report-path figures.json fight.txt
check "--report-path: printed after the document" is "$status:$(cat out)" "0:fight.html
figures.json"
check "--report-path: JSON" grep -q '"schema_version": 2' figures.json

# Two captures of one batch that share a report: the first one's is written, and the second
# capture, whose report would replace it, is refused.
cp fight.txt a.txt
printf 'Bob hits the orc for 7 damage!\r\n' >a.log
run --rules rules --forum --report json -j 4 a.txt a.log
check "shared report" is "$status:$(cat out):$(cat err)" "1:a.txt.mfc
a.report.json:tavrix2html: a.log: File access denied"
check "the first capture's report stays" grep -q '"capture": "a.txt",' a.report.json

# A report that would be another capture of the batch, by its name or through a link, in either
# order: the capture whose report it is fails before anything is written, and the other one is
# converted from what it holds.
cp fight.txt other.keep
ln -s other.txt linked.report.json
for c in "json fight.report.json fight.txt fight.report.json" \
  "json fight.report.json fight.report.json fight.txt" \
  "csv fight.report.csv fight.txt fight.report.csv" "json other.txt linked.txt other.txt"; do
  read -r form victim first second <<<"$c"
  rm -f "${victim%.*}.html"
  cp other.keep "$victim"
  cp fight.txt linked.txt
  run --rules rules --report "$form" "$first" "$second"
  refused=fight.txt
  [ "$first" = linked.txt ] && refused=linked.txt
  check "a report that is another capture ($c)" is "$status:$(cat err)" \
    "1:tavrix2html: $refused: File access denied"
  check "that capture stays ($c)" cmp -s "$victim" other.keep
  check "that capture converted ($c)" grep -q '</html>' "${victim%.*}.html"
done
rm -f fight.report.json fight.report.csv linked.report.json

# A report that cannot be written fails the capture, with the system's message.
mkdir fight.report.json
printf 'the old document\r\n' >fight.html
run --rules rules --report json fight.txt
check "report not writable" is "$status:$(cat out):$(cat err)" \
  "1::tavrix2html: fight.txt: File access denied"
check "the document does not go in without its report" is "$(cat fight.html)" $'the old document\r'

echo "cli-report: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
