#!/usr/bin/env bash
# `zanto-pack parse` against `xmllint --html --huge` on the same article, in
# CPU time and in peak resident size, for an article of 1 MiB and one of
# 16 MiB: real-looking Polish and English text in code page 1250 with the
# tags articles use (paragraphs, fonts, colours, links, an author, pictures).
# zanto-pack prints every node (to /dev/null); xmllint only parses (--noout).
# Targets: at most 1.0 times xmllint in time and in memory.
#
#   bench/parse_vs_xmllint.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v xmllint > /dev/null || { echo "xmllint is not installed (Debian: libxml2-utils)" >&2; exit 1; }

here=$(dirname "$0")
"$here/make_article.py" $((1 << 20)) "$work/1mib.zml"
"$here/make_article.py" $((16 << 20)) "$work/16mib.zml"

# The best CPU time of five runs of a command (user + system, microseconds
# from wait4; a forked python runs a fraction of a millisecond before the
# exec) and the smallest peak resident size of three (KB, from GNU time, whose
# own process is small: a python child's peak would count the python it was
# forked from). Output discarded.
best() {
  local t m=999999999 k
  t=$(python3 - "$@" <<'PY'
import os, subprocess, sys
best = 1e9
for _ in range(5):
    p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, ru = os.wait4(p.pid, 0)
    best = min(best, ru.ru_utime + ru.ru_stime)
print(f"{best:.4f}")
PY
)
  for _ in 1 2 3; do
    /usr/bin/time -f '%M' -o "$work/m" "$@" > /dev/null 2>&1 || true
    k=$(tail -1 "$work/m")
    m=$(( k < m ? k : m ))
  done
  echo "$t $m"
}

for name in 1mib 16mib; do
  read -r zt zm < <(best "$build/zanto-pack" parse "$work/$name.zml")
  read -r xt xm < <(best xmllint --html --huge --noout "$work/$name.zml")
  awk -v n="$name" -v zt="$zt" -v zm="$zm" -v xt="$xt" -v xm="$xm" 'BEGIN {
    printf "%-6s zanto-pack parse %.4f s %7.1f MB, xmllint --html --huge %.4f s %7.1f MB: time %.2f x, memory %.2f x (targets <= 1.0)\n",
           n, zt, zm / 1024, xt, xm / 1024, (xt > 0 ? zt / xt : 0), (xm > 0 ? zm / xm : 0) }'
done
