#!/usr/bin/env bash
# The viewer's peak resident size for opening an article, above its own
# start-up: the demo issue whose first page on the reading screen (its
# contents, index.hdp) is replaced by a generated article of 1 MiB and of
# 16 MiB (bench/make_article.py), each opened in script mode without the
# cover (parsed, prepared, laid out and drawn), against the same run on the
# demo issue that holds the same article under another name, never opened
# (the archive is read whole when it is mounted, which is the start-up's
# part). The smallest peak of three runs each (from wait4).
# Target: at most 4 times the article's size.
#
#   bench/open_memory.sh BUILD_DIR
#
# BUILD_DIR is a build with the demo magazine (build/magazine/members).
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZANTO_CONFIG_DIR="$work/config" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
mkdir -p "$work/config"
printf '[SOFTWARE\\Zanto]\npanel=panel.sdl\ncover=cover.sdl\nsamplerate=nosound\nfullscreen=0\n' \
  > "$work/config/settings.ini"
printf 'tick\nstate\n' > "$work/open.txt"

# magazine NAME ARTICLE AS: the demo issue packed into $work/NAME/zanto.res,
# with ARTICLE as its member AS (index.hdp: the first page).
magazine() {
  mkdir -p "$work/$1"
  cp -r "$build/magazine/members" "$work/$1/issue"
  cp "$2" "$work/$1/issue/$3"
  (cd "$work/$1" && "$build/zanto-pack" create zanto.res issue > /dev/null)
}

# The smallest peak resident size (KB) of three runs of the viewer on the
# magazine NAME.
peak() {
  (cd "$work/$1" && python3 - "$build/zanto" --script "$work/open.txt" nocover <<'PY'
import os, subprocess, sys
best = None
for _ in range(3):
    p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, ru = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit(f"the viewer failed (status {status})")
    best = ru.ru_maxrss if best is None else min(best, ru.ru_maxrss)
print(best)
PY
  )
}

for mib in 1 16; do
  "$here/make_article.py" $((mib << 20)) "$work/$mib.zml"
  magazine "unopened$mib" "$work/$mib.zml" unopened.zml
  magazine "opened$mib" "$work/$mib.zml" index.hdp
  base=$(peak "unopened$mib")
  kb=$(peak "opened$mib")
  awk -v mib="$mib" -v kb="$kb" -v base="$base" 'BEGIN {
    above = (kb - base) / 1024
    printf "%2d MiB article: peak %6.1f MB against %6.1f MB unopened: %6.1f MB more, %.1f x the article (target <= 4)\n",
           mib, kb / 1024, base / 1024, above, above / mib }'
done
