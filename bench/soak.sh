#!/usr/bin/env bash
# Soak: the viewer's resident size while a reader clicks a link with a section
# 2,000 times. Every such click parses the document anew and takes a history
# entry of its own, so the history fills after 127 clicks and from then on
# each click drops the oldest entry; the document cache has to free what the
# dropped entries held, or the viewer grows with every click.
#
#   bench/soak.sh BUILD_DIR [CLICKS]   (a build with -DZANTO_BENCH=ON; scripts/bench runs it)
#
# The magazine is the shell's benchmark fixture with one more screen whose
# start document is an article of the demo issue (magazine/kolumny.zml) headed
# by a link to its own first section, with the fixture's fonts and pictures
# in place of the issue's. The viewer runs headless in script mode;
# the script prints a state line and waits at three points (after 20 clicks,
# after 148 — the history full — and at the end), and the resident size
# (VmRSS) is read from /proc while it waits.
#
# Target: the size after 2,000 clicks within 5 MB of the size after 20. The
# clicks between 20 and 148 fill history entries that each legitimately hold a
# parse of their own (opening a section always parses anew); their growth
# divided by the entries filled is reported as what one parse costs, and
# both growths are reported against the 5 MB. The run fails when the size
# still grows once the history is full (148 -> 2,000 clicks): that growth is
# what the document cache answers for.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build-bench}" && pwd)
clicks=${2:-2000}
work=$(mktemp -d)
viewer=""
trap '[ -n "$viewer" ] && kill "$viewer" 2>/dev/null; rm -rf "$work"' EXIT

mkdir -p "$work/files" "$work/config"
"$build/bench/shell_bench_fixture" "$work/files"
sed 's/STARTDOC FILE=index.hdp/STARTDOC FILE=soak.zml/' "$work/files/main.sdl" > "$work/files/soak.sdl"
{
  printf '<SECTION NAME=#top><LINK NAME=soak.zml#top>again</LINK><B>\n'
  # The article's fonts and pictures are the fixture's.
  sed -e 's/NAME=\(naglowek\|maly\)\.bmp/NAME=font1.bmp/g' -e 's/NAME=\(nowe\|planeta\)\.bmp/NAME=menu.bmp/g' \
      -e 's/NAME=zachod\.jpg/NAME=linia.jpg/g' "$source_dir/magazine/kolumny.zml"
} > "$work/files/soak.zml"
"$build/zanto-pack" create "$work/zanto.res" "$work/files" >/dev/null
printf '[SOFTWARE\\Zanto]\npanel=soak.sdl\ncover=cover.sdl\nsamplerate=nosound\nfullscreen=0\n' > "$work/config/settings.ini"
export ZANTO_CONFIG_DIR="$work/config" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
cd "$work"

# Where the link is: its area in the "links" listing, at scroll 0.
echo links > find.txt
read -r left top right bottom < <("$build/zanto" --script find.txt nocover 2>/dev/null |
  awk '$1 == "link" && $9 == "soak.zml#top" {print $3, $4, $5, $6; exit}')
x=$(( (left + right) / 2 )); y=$(( (top + bottom) / 2 ))

points=(20 148 "$clicks")
{
  done_clicks=0
  for p in "${points[@]}"; do
    while [ "$done_clicks" -lt "$p" ]; do echo "click $x $y"; done_clicks=$((done_clicks + 1)); done
    echo state
    echo "wait 1500"
  done
} > soak.txt

: > out.txt
"$build/zanto" --script soak.txt nocover > out.txt 2>err.txt &
viewer=$!
rss=()
for i in "${!points[@]}"; do
  # The viewer prints the state line, then sleeps through the wait.
  while [ "$(grep -c '^state' out.txt || true)" -le "$i" ]; do
    kill -0 "$viewer" 2>/dev/null || { echo "soak: the viewer ended early" >&2; cat err.txt >&2; exit 1; }
    sleep 0.05
  done
  sleep 0.2
  rss+=("$(awk '/^VmRSS/ {print $2}' "/proc/$viewer/status")")
done
wait "$viewer"
viewer=""
grep '^state' out.txt | tail -1 | grep -q 'doc=soak.zml' || { echo "soak: the clicks did not open soak.zml" >&2; exit 1; }

first=${rss[0]}; full=${rss[1]}; last=${rss[2]}
# The history holds the start document and one parse per click, 128 at most.
entries() { local n=$(($1 + 1)); echo $((n < 128 ? n : 128)); }
filled=$(( $(entries "${points[1]}") - $(entries "${points[0]}") ))
parse=$(( (full - first) / filled ))
echo "soak: resident size after ${points[0]} clicks ${first} kB, after ${points[1]} (history full) ${full} kB, after ${points[2]} ${last} kB"
echo "soak: one parse held by a history entry: about ${parse} kB (${filled} entries filled between ${points[0]} and ${points[1]} clicks)"
verdict() { [ "$1" -le 5120 ] && echo met || echo missed; }
echo "soak: ${points[0]} -> ${points[2]} clicks: +$((last - first)) kB, target at most 5120 kB: $(verdict $((last - first)))" \
     "(of which the ${filled} entries' own parses: about $((filled * parse)) kB)"
echo "soak: ${points[1]} -> ${points[2]} clicks, the history full: +$((last - full)) kB, at most 5120 kB: $(verdict $((last - full)))"
# What the document cache answers for is the second figure: with every entry
# in use, each click frees as much as it takes. The first includes the parses
# the history legitimately holds, which grow with the article's size.
[ $((last - full)) -le 5120 ] || { echo "soak: the viewer grows while the history is full" >&2; exit 1; }
