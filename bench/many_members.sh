#!/usr/bin/env bash
# An archive may hold any number of members. This packs the demo issue with
# 10,000 and with 100,000 small articles beside it (about 280 bytes each, the
# Polish and English words of the search benchmarks, a link to the next
# article) and times, on each:
#   - zanto-pack check of the archive,
#   - zanto-pack extract of it into an empty folder (the flush at the end
#     included), and tar unpacking the same members as its peer: creating
#     that many files is the file system's work, which no extractor avoids,
#   - one search of every article for a word in none of them, in the viewer
#     (script mode: the run with the search less the same run without it).
# Targets: each under 2 s at 100,000 members, and the 100,000 figure at most
# 12 times the 10,000 one (linear in the member count).
#
#   bench/many_members.sh BUILD_DIR
#
# BUILD_DIR is a build with the demo magazine (build/magazine/members).
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZANTO_CONFIG_DIR="$work/config" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
mkdir -p "$work/config"
printf '[SOFTWARE\\Zanto]\npanel=panel.sdl\ncover=cover.sdl\nsamplerate=nosound\nfullscreen=0\n' \
  > "$work/config/settings.ini"

# The wall-clock seconds of one command (bash's own timer).
seconds() {
  local TIMEFORMAT='%R'
  { time "$@" > /dev/null 2>&1; } 2> "$work/time" || true
  cat "$work/time"
}

# The best of three runs of a command that writes the folder $1 (emptied and
# flushed before each): creating many files costs the file system very
# different times from one run to the next.
best_of_three() {
  local folder=$1 best=999 t
  shift
  for _ in 1 2 3; do
    rm -rf "$folder"; sync; sleep 1
    t=$(seconds "$@")
    best=$(awk -v a="$t" -v b="$best" 'BEGIN { print (a < b ? a : b) }')
  done
  rm -rf "$folder"
  echo "$best"
}

# The search: F7 opens the dialog, the word is typed and searched for.
printf 'key F7\ndialog click 104\ndialog focus 101\ntext zzyzxqwv\ndialog click 1\ndialog list\n' > "$work/search.txt"
printf 'key F7\n' > "$work/open.txt"

declare -A figure
for count in 10000 100000; do
  src="$work/src-$count"
  mkdir -p "$src"
  cp "$build"/magazine/members/* "$src/"
  python3 - "$src" "$count" <<'EOF'
import random, sys
src, count = sys.argv[1], int(sys.argv[2])
words = ("magazyn artykul czytelnik ekran muzyka obrazek strona redakcja numer "
         "article reader screen music picture page editor issue column letter").split()
rng = random.Random(7)
for i in range(count):
    text = " ".join(rng.choice(words) for _ in range(30))
    body = (f'<TITLE NAME="n{i:06d}">\r\n<AUTHOR NAME="Autor {i % 97}">\r\n'
            f"<COLOR TEXT=#D8DCF0 LINK=#F2D27A>\r\n<PAGE START=2>\r\n<P>{text}\r\n"
            f"<P><LINK NAME=n{(i + 1) % count:06d}.zml>dalej</LINK>\r\n")
    with open(f"{src}/n{i:06d}.zml", "w", encoding="cp1250") as f:
        f.write(body)
EOF
  "$build/zanto-pack" create "$work/zanto-$count.res" "$src" > /dev/null
  rm -rf "$src"
  sync

  figure[check-$count]=$(seconds "$build/zanto-pack" check "$work/zanto-$count.res")
  # The peer: tar unpacking the same members (and flushing them).
  "$build/zanto-pack" extract "$work/zanto-$count.res" "$work/out-$count" > /dev/null
  tar -cf "$work/members.tar" -C "$work/out-$count" .
  figure[extract-$count]=$(best_of_three "$work/out-$count" "$build/zanto-pack" extract "$work/zanto-$count.res" "$work/out-$count")
  figure[tar-$count]=$(best_of_three "$work/tar-$count" \
    sh -c "mkdir '$work/tar-$count' && tar -xf '$work/members.tar' -C '$work/tar-$count' && sync")
  rm -f "$work/members.tar"

  mkdir -p "$work/run-$count"
  cp "$work/zanto-$count.res" "$work/run-$count/zanto.res"
  rm "$work/zanto-$count.res"
  with=$(cd "$work/run-$count" && seconds "$build/zanto" --script "$work/search.txt" nocover)
  without=$(cd "$work/run-$count" && seconds "$build/zanto" --script "$work/open.txt" nocover)
  figure[search-$count]=$(awk -v a="$with" -v b="$without" 'BEGIN { d = a - b; print (d > 0 ? d : 0) }')
  rm -rf "$work/run-$count"
done

for what in check extract tar search; do
  small=${figure[$what-10000]} large=${figure[$what-100000]}
  awk -v w="$what" -v s="$small" -v l="$large" 'BEGIN {
    label = (w == "tar" ? "tar -x, the peer of extract" : w)
    target = (w == "tar" ? "" : " (target < 2 s)")
    printf "%-24s 10,000 members %6.2f s, 100,000 members %6.2f s%s, ratio %5.1f%s\n",
           label, s, l, target, (s > 0 ? l / s : 0), (w == "tar" ? "" : " (target <= 12)") }'
done
