#!/usr/bin/env bash
# The viewer under Xvfb: start-up to the first presented frame in "nocover"
# mode against a program that only opens a window and presents one frame,
# and the processor time a still page costs over 10 seconds, then the same
# page with the search dialog open (F7 through xdotool) and left alone.
#
#   bench/shell_xvfb.sh BUILD_DIR      (a build with -DZANTO_BENCH=ON)
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
zanto=${ZANTO_VIEWER:-$build/zanto}  # another build of the viewer to measure
work=$(mktemp -d)
# Empty until Xvfb is started: the trap runs under `set -u` whenever the
# script ends, also when it ends before that.
xvfb=
trap 'if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi; rm -rf "$work"' EXIT

mkdir -p "$work/files"
"$build/bench/shell_bench_fixture" "$work/files"
"$build/zanto-pack" create "$work/zanto.res" "$work/files" >/dev/null
mkdir -p "$work/config"
printf '[SOFTWARE\\Zanto]\npanel=main.sdl\nsamplerate=nosound\nfullscreen=0\n' > "$work/config/settings.ini"
: > "$work/empty.txt"
export ZANTO_CONFIG_DIR="$work/config"
unset SDL_VIDEODRIVER SDL_AUDIODRIVER
export SDL_AUDIODRIVER=dummy

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

runs=15
cd "$work"
for i in $(seq $runs); do
  t0=$(ms); "$build/bench/shell_minimal_window"; t1=$(ms); echo $((t1 - t0))
done | median > minimal.txt
for i in $(seq $runs); do
  # The empty script ends the run as soon as the first frame is presented.
  t0=$(ms); "$zanto" --script empty.txt nocover 2>/dev/null >/dev/null; t1=$(ms); echo $((t1 - t0))
done | median > viewer.txt
minimal=$(cat minimal.txt); viewer=$(cat viewer.txt)
echo "start-up: minimal window program ${minimal} ms, zanto nocover ${viewer} ms (medians of $runs), ratio $(awk "BEGIN {printf \"%.2f\", $viewer / ($minimal > 0 ? $minimal : 1)}")"

"$zanto" nocover >/dev/null 2>&1 &
viewer_pid=$!
sleep 2
# Processor time of all the viewer's threads in nanoseconds (the scheduler's
# own count: clock ticks of 10 ms are too coarse for a few tenths of a per cent).
cpu_ns() { cat /proc/"$viewer_pid"/task/*/schedstat | awk '{s += $1} END {print s}'; }
# The share of one core the viewer uses over the next 10 seconds.
share() {
  local a b
  a=$(cpu_ns); sleep 10; b=$(cpu_ns)
  awk "BEGIN {printf \"%.2f\", ($b - $a) * 100 / 10e9}"
}
echo "idle: a still page for 10 s used $(share) % of one core"

# The search dialog opened with F7 over the same page, then left alone: the
# viewer's 25 ms timer still ticks under it.
window=$(timeout 10 xdotool search --sync --pid "$viewer_pid" | head -1)
xdotool windowfocus --sync "$window"
xdotool key --window "$window" F7
sleep 2
dialog=$(share)
echo "idle: the open search dialog for 10 s used $dialog % of one core"
# The first quit request only closes the dialog, as closing the window does.
kill "$viewer_pid"; sleep 0.5; kill "$viewer_pid" 2>/dev/null || true
wait "$viewer_pid" 2>/dev/null || true
