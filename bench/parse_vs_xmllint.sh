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

python3 - "$work" <<'EOF'
import random, sys
work = sys.argv[1]
polish = ("magazyn artykuł czytelnik ekran muzyka obrazek strona redakcja numer "
          "zażółć gęślą jaźń źródło łódź kolumna litera wydanie jesień").split()
english = ("magazine article reader screen music picture page editor issue column "
           "letter autumn source program demo scene").split()
rng = random.Random(11)
def article(size):
    parts = ['<TITLE NAME="Generated article">\r\n<AUTHOR NAME="Agnieszka Wróbel">\r\n',
             '<COLOR TEXT=#D8DCF0 LINK=#F2D27A>\r\n<PAGE START=2>\r\n']
    n = sum(len(p) for p in parts)
    k = 0
    while n < size:
        words = rng.choice((polish, english))
        line = " ".join(rng.choice(words) for _ in range(rng.randint(8, 16)))
        k += 1
        if k % 9 == 0:
            line = f'<P><FONT NAME=font1.bmp>{line} <LINK NAME=art{k % 50}.zml#s{k % 7}>dalej</LINK>'
        elif k % 13 == 0:
            line = f'<IMG NAME=fraktal.jpg ALIGN=left> <B>{line}</B>'
        elif k % 5 == 0:
            line = f'<COLOR TEXT=#FFB88A>{line}<COLOR TEXT=#D8DCF0>'
        line += "\r\n"
        parts.append(line)
        n += len(line.encode("cp1250"))
    return "".join(parts).encode("cp1250")
for name, size in (("1mib", 1 << 20), ("16mib", 16 << 20)):
    with open(f"{work}/{name}.zml", "wb") as f:
        f.write(article(size))
EOF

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
