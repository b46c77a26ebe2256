#!/usr/bin/env bash
# The command line's --index: the options it refuses, what it prints, what a run converts again,
# the same index whatever -j, and a folder that is no index.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/cli/lib.sh
source "$here/../cli/lib.sh" "$1"
mkdir rules a b
cp "$here/data.txt" rules/
for i in 1 2 3 4 5 6; do
  {
    printf 'Realm AT 2%d:00 0%d-JUN-25\r\n*Combat Engaged*\r\n' "$((i % 4))" "$i"
    for k in $(seq 1 $((i * 200))); do printf 'Korrin slashes cave rat for %d damage!\r\n' "$((k % 50 + 1))"; done
    printf 'The cave rat falls dead at your feet.\r\nYou gain %d experience.\r\n*Combat Off*\r\n' "$((i * 10))"
  } >"a/s$i.txt"
done
cp a/s1.txt b/s1.txt
captures=(a/s1.txt a/s2.txt a/s3.txt a/s4.txt a/s5.txt a/s6.txt b/s1.txt)

for args in "-o x.html" "--report json" "--report-path r.json" "--format html" "--forum" \
  "--fight 1" "--lines 1-2" "--summary-only" "--explain" "--follow"; do
  # shellcheck disable=SC2086
  run --index idx $args a/s1.txt
  check "--index with $args is a usage error" is "$status:$(head -c 20 err)" "2:tavrix2html: --index"
  [ -e idx ] && check "--index with $args writes nothing" false
done
run --index idx --format html a/s1.txt
check "--format html is named" is "$(head -n 1 err)" "tavrix2html: --index writes pages: --format page or none"
run --index "" a/s1.txt
check "an empty folder is a usage error" is "$status:$(head -n 1 err)" "2:tavrix2html: empty index folder"
run --init-rules Ardan --index idx
check "--init-rules refuses --index" is "$status:$(head -n 1 err)" \
  "2:tavrix2html: --init-rules and --index do not go together"
[ -e idx ] && check "--init-rules with --index writes nothing" false

# The same index whatever -j; the paths printed are the index page's alone.
run --rules rules --index one -j 1 "${captures[@]}"
check "-j 1" is "$status:$(cat out):$(cat err)" "0:one/index.html:"
run --rules rules --index many -j 8 "${captures[@]}"
check "-j 8" is "$status:$(cat out)" "0:many/index.html"
check "-j 8 writes what -j 1 writes" diff -r one many
check "a page and a report for each capture" is "$(find one/sessions -type f | wc -l)" 14

# Again: nothing converted; a capture touched but not changed neither; one changed alone.
inodes() { stat -c '%n %i' one/sessions/*.html; }
before=$(inodes)
run --rules rules --index one "${captures[@]}"
check "again: the same pages" is "$status:$(inodes)" "0:$before"
touch -d '2030-01-01' a/s2.txt
run --rules rules --index one "${captures[@]}"
check "a capture touched is not converted" is "$(inodes)" "$before"
sed -i 's/Korrin slashes cave rat for 7 damage/Korrin slashes cave rat for 8 damage/' a/s3.txt
run --rules rules --index one "${captures[@]}"
changed=$(diff <(echo "$before") <(inodes) | grep -c '^>')
check "a capture changed is converted alone" is "$status:$changed" "0:1"

# Files of others stay; a capture gone keeps its page, and named again is told of.
echo mine >one/notes.txt
echo mine >one/data/g1-mine.js
rm a/s6.txt
run --rules rules --index one "${captures[@]}"
check "a capture gone is told of" is "$status:$(cat err)" "1:tavrix2html: a/s6.txt: File not found"
check "its row stays, with its page" grep -q "the capture is gone; its page stays" one/index.html
check "files of others stay" is "$(cat one/notes.txt one/data/g1-mine.js)" "$(printf 'mine\nmine')"
run --rules rules --index one a/s1.txt
check "captures not named stay in the index" is "$status:$(grep -c '<tr><td data-v="2025' one/index.html)" "0:7"

# A capture that is likely a rule file is refused, as in a batch.
cp a/s1.txt a/mydata.txt
run --rules rules --index one a/mydata.txt
check "a rule file is no capture" is "$status:$(cat err)" \
  "1:tavrix2html: a/mydata.txt: Don't convert your data file! That would be bad."

# A folder that is no index.
echo text >file
run --rules rules --index file a/s1.txt
check "a file is no folder" is "$status:$(cat err)" "1:tavrix2html: file: Not a folder"
mkdir site
echo '<p>mine</p>' >site/index.html
run --rules rules --index site a/s1.txt
check "an index.html of another's" is "$status:$(cat err):$(ls site)" \
  "1:tavrix2html: site: index.html was not written by tavrix2html; nothing in the folder is changed:index.html"
run --rules rules --index no/such a/s1.txt
check "a folder in a folder that is not there" is "$status:$(cat err)" "1:tavrix2html: no/such: no: Folder not found"
"$program" --rules rules --index one a/s1.txt >&- 2>err
status=$?
check "standard output closed" is "$status:$(cat err)" \
  "0:tavrix2html: warning: standard output is closed; the index's path is not listed"

echo "cli-index: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
