# What the page checks share: the tools they need, each a clear failure when missing
# (scripts/setup installs them all), and the pages they check.
tools="$(cd "$(dirname "${BASH_SOURCE[0]}")/../tools" && pwd)"
vnu_jar="$tools/node_modules/vnu-jar/build/dist/vnu.jar"
chromium="${CHROMIUM:-/usr/bin/chromium}"

need() {
  local missing=""
  for what in "$@"; do
    case $what in
      java) command -v java >/dev/null || missing+=" java (Debian's default-jre-headless)" ;;
      node) command -v node >/dev/null || missing+=" node (Debian's nodejs)" ;;
      chromium) [ -x "$chromium" ] || missing+=" $chromium (Debian's chromium)" ;;
      vnu) [ -f "$vnu_jar" ] || missing+=" $vnu_jar (npm ci --ignore-scripts --prefix tests/tools)" ;;
      puppeteer)
        [ -d "$tools/node_modules/puppeteer-core" ] && [ -d "$tools/node_modules/axe-core" ] ||
          missing+=" puppeteer-core and axe-core (npm ci --ignore-scripts --prefix tests/tools)"
        ;;
    esac
  done
  if [ -n "$missing" ]; then
    echo "FAIL: missing:$missing; scripts/setup installs them" >&2
    exit 1
  fi
}

# pages PROGRAM FIXTURES OUT: converts every fixture's capture into pages in each option set, as
# OUT/FIXTURE-SET.html, and writes OUT/manifest.tsv: page, capture, fixture, options.
page_option_sets=("" "--terminal-font" "--no-damage --font-size 3" "--palette classic"
  "--palette classic --terminal-font --no-damage")
pages() {
  local program=$1 fixtures=$2 out=$3 dir name k opts
  : >"$out/manifest.tsv"
  for dir in "$fixtures"/*/; do
    [ -f "$dir/capture.txt" ] || continue
    name=$(basename "$dir")
    k=0
    for opts in "${page_option_sets[@]}"; do
      k=$((k + 1))
      # shellcheck disable=SC2086
      "$program" --rules "$dir" --format page $opts -o "$out/$name-$k.html" "$dir/capture.txt" >/dev/null ||
        { echo "FAIL: $name [$opts]: the conversion failed" >&2; return 1; }
      printf '%s\t%s\t%s\t%s\n' "$out/$name-$k.html" "$dir/capture.txt" "$name" "$opts" \
        >>"$out/manifest.tsv"
    done
  done
}
