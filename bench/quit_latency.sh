#!/usr/bin/env bash
# How long the viewer takes to end once the reader quits while music plays:
# from the quit request (the `key Q` of a script) to the end of the process.
#
#   bench/quit_latency.sh BUILD_DIR [RUNS] [AUDIODRIVER] [RATE]
#
# BUILD_DIR is a build with the demo magazine (build/magazine/zanto.res).
# The viewer runs in script mode with SDL's dummy video and the given audio
# driver (default `disk`, writing into /dev/null; `dummy` also works: both
# run SDL's audio thread in real time, as a sound card does). The script lets
# the music play for 300 ms, prints a `state` line, and quits. The script's
# standard output is read line by line: the moment the state line arrives is
# the quit request (the viewer reads `key Q` right after printing it), the
# moment the pipe ends (the process has exited) is the end. Both are taken
# with bash's $EPOCHREALTIME, so no program is started in between.
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
runs=${2:-15}
driver=${3:-disk}
rate=${4:-44100}  # nosound: the same run without music, for comparison
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$build/magazine/zanto.res" "$work/"
mkdir -p "$work/config"
printf '[SOFTWARE\\Zanto]\npanel=panel.sdl\ncover=cover.sdl\nmusic=wieczor.xm\nsamplerate=%s\nfullscreen=0\n' \
  "$rate" > "$work/config/settings.ini"
printf 'wait 300\nstate\nkey Q\n' > "$work/quit.txt"
export ZANTO_CONFIG_DIR="$work/config" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER="$driver"
export SDL_DISKAUDIOFILE=/dev/null

us() { local t=${EPOCHREALTIME/./}; echo "$t"; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

cd "$work"
for _ in $(seq "$runs"); do
  quit= state=
  while IFS= read -r line; do
    case $line in state*) quit=$(us) state=$line ;; esac
  done < <("$build/zanto" --script quit.txt nocover 2>/dev/null)
  end=$(us)
  case $rate:$state in nosound:* | *music=wieczor.xm*) ;; *) echo "no music played: $state" >&2; exit 1 ;; esac
  echo $(( (end - quit) / 1000 ))
done > times.txt
echo "quit at $rate ($driver audio): median $(median < times.txt) ms," \
  "min $(sort -n times.txt | head -1) ms, max $(sort -n times.txt | tail -1) ms over $runs runs"
