#!/usr/bin/env bash
# A magazine folder may hold a history.log of any size (a magazine can ship
# one). Every tick of every link asks the visited list, so this runs the same
# 1,800 key presses on the demo issue with an empty history.log and with one of
# 1,000,000 lines, and compares what the key presses cost: each run's CPU time
# less that of the same run without the keys (reading and writing back the
# list once, at start and at the end, is the same with keys or without).
# Target: the key presses with the long list at most 1.2 times those with
# the empty one.
#
#   bench/history_keys.sh BUILD_DIR
#
# BUILD_DIR is a build with the demo magazine (build/magazine/zanto.res).
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$build/magazine/zanto.res" "$work/"
mkdir -p "$work/config"
printf '[SOFTWARE\\Zanto]\npanel=panel.sdl\ncover=cover.sdl\nsamplerate=nosound\nfullscreen=0\n' \
  > "$work/config/settings.ini"
# Down and Up walk the links of the contents page (each redraw asks the list
# for every link's tick); Page keys scroll.
for _ in $(seq 300); do printf 'key Down\nkey Down\nkey PageDown\nkey Up\nkey PageUp\nkey Home\n'; done > "$work/keys.txt"
printf 'state\n' > "$work/none.txt"
export ZANTO_CONFIG_DIR="$work/config" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
cd "$work"

cpu_seconds() {  # the user + system time of one run of the viewer with script $1 (bash's own timer)
  local TIMEFORMAT='%U %S'
  { time "$build/zanto" --script "$1" nocover > /dev/null 2>&1; } 2> "$work/time"
  awk '{print $1 + $2}' "$work/time"
}

# The best of three runs of each, the history put back before every run.
keys_cost() {  # $1: the history.log to start from
  local best=999
  for _ in 1 2 3; do
    cp "$1" history.log; local with; with=$(cpu_seconds keys.txt)
    cp "$1" history.log; local without; without=$(cpu_seconds none.txt)
    best=$(awk -v b="$best" -v d="$(awk -v a="$with" -v c="$without" 'BEGIN { print a - c }')" \
      'BEGIN { print (d < b ? d : b) }')
  done
  echo "$best"
}

: > empty.log
awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "article%07d.zml\r\n", i }' > long.log
empty=$(keys_cost empty.log)
long=$(keys_cost long.log)
echo "1,800 key presses, empty history.log:           ${empty} s CPU"
echo "1,800 key presses, 1,000,000-line history.log: ${long} s CPU"
awk -v a="$long" -v b="$empty" 'BEGIN { printf "ratio: %.2f (target <= 1.2)\n", (b > 0 ? a / b : 0) }'
