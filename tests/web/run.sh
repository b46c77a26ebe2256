#!/usr/bin/env bash
# The web page's checks in Debian's headless Chromium (check.mjs), through the npm test tools,
# which are installed first when missing (scripts/setup installs chromium and node).
#
#   tests/web/run.sh PROGRAM PAGE_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ -x "${CHROMIUM:-/usr/bin/chromium}" ] || { echo "tests/web: no chromium; run scripts/setup" >&2; exit 1; }
[ -d "$root/tests/tools/node_modules/puppeteer-core" ] ||
  npm ci --ignore-scripts --no-audit --no-fund --prefix "$root/tests/tools" >/dev/null
exec node "$root/tests/web/check.mjs" "$@"
