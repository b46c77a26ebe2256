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

for args in "--report xml fight.txt" "--report json --duration 0 fight.txt" \
  "--report json --duration x fight.txt" "--report"; do
  # shellcheck disable=SC2086
  run --rules rules $args
  check "usage error for '$args'" is "$status:$(cat out)" "2:"
  check "usage text for '$args'" grep -q '^Usage: tavrix2html' err
done
run --help
check "--help tells of the report" grep -q 'with -o - no report is written' out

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
check "csv rows" is "$(cut -d, -f1-8 fight.report.csv | tr -d '\r')" "scope,fight,first_line,last_line,ended_by,experience,kills,player
fight,1,1,3,end_of_capture,30,1,Bob
capture,,1,3,,30,1,Bob"
run --rules rules --report json -o page.htm fight.txt
check "-o PATH" is "$status:$(cat out)" "0:page.htm
page.htm.report.json"
rm -f ./*.report.*
run --rules rules --report json -o - fight.txt
check "-o - writes the document alone" is "$status:$(tail -c 9 out | tr -d '\r\n')" "0:</html>"
check "-o - writes no report" is "$(echo ./*.report.*)" "./*.report.*"

# Two captures of one batch that share a report: the first one's is written, and the second
# capture, whose report would replace it, is refused.
cp fight.txt a.txt
printf 'Bob hits the orc for 7 damage!\r\n' >a.log
run --rules rules --forum --report json -j 4 a.txt a.log
check "shared report" is "$status:$(cat out):$(cat err)" "1:a.txt.mfc
a.report.json:tavrix2html: a.log: File access denied"
check "the first capture's report stays" grep -q '"capture": "a.txt",' a.report.json

# A report that cannot be written fails the capture, with the system's message.
mkdir fight.report.json
run --rules rules --report json fight.txt
check "report not writable" is "$status:$(cat out):$(cat err)" \
  "1::tavrix2html: fight.txt: File access denied"
check "the document is written first" grep -q '</html>' fight.html

echo "cli-report: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
