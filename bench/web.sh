#!/usr/bin/env bash
# The web edition's figures: its start-up to the first frame against the
# desktop viewer's, the idle page's share of the browser's main thread, and
# the size of what a reader downloads.
#
#   bench/web.sh [NATIVE_BUILD_DIR] [RUNS]
#
# Needs the page built (scripts/web --build-only) and puppeteer-core in
# build-web/npm (scripts/web-test installs it). NATIVE_BUILD_DIR is a build
# of the desktop viewer with the demo magazine (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
native=$(cd "${1:-build-bench}" && pwd)
runs=${2:-7}
www=build-web/www
[ -f "$www/zanto.wasm" ] || { echo "bench/web.sh: build the page first (scripts/web --build-only)" >&2; exit 1; }
[ -d build-web/npm/node_modules/puppeteer-core ] || { echo "bench/web.sh: puppeteer-core is missing (scripts/web-test installs it)" >&2; exit 1; }
port=8019
python3 -m http.server --bind 127.0.0.1 --directory "$www" "$port" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null' EXIT
for _ in $(seq 50); do curl -fs "http://127.0.0.1:$port/index.html" >/dev/null && break; sleep 0.1; done
js=$(gzip -9c "$www/zanto.js" | wc -c)
wasm=$(gzip -9c "$www/zanto.wasm" | wc -c)
data=$(gzip -9c "$www/zanto.data" | wc -c)
echo "download with gzip: zanto.js $js + zanto.wasm $wasm = $((js + wasm)) bytes (aim under 3 MB); zanto.data (the dialog's font) $data"
ZANTO_NPM=$PWD/build-web/npm node bench/web.mjs "http://127.0.0.1:$port/index.html" "$native/zanto" "$www/zanto.res" "$runs"
