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
# The desktop viewer's start-up is measured in a real X window too, on a
# virtual X server when one is installed (Debian: xvfb).
xvfb= display=
command -v Xvfb >/dev/null && for d in $(seq 90 99); do [ -e "/tmp/.X11-unix/X$d" ] || { display=:$d; break; }; done
if [ -n "$display" ]; then
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $server $xvfb 2>/dev/null' EXIT
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  export ZANTO_BENCH_DISPLAY=$display
fi
ZANTO_NPM=$PWD/build-web/npm node bench/web.mjs "http://127.0.0.1:$port/index.html" "$native/zanto" "$www/zanto.res" "$runs"
