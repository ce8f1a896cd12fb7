#!/usr/bin/env python3
"""Writes a real-looking article of about SIZE bytes: Polish and English
running text in code page 1250, with the tags articles use (a title and an
author, paragraphs, fonts, colours, links to sections of other articles,
floating pictures, bold text). The same SIZE and SEED give the same bytes.

    bench/make_article.py SIZE OUT [SEED]
"""
import random
import sys

POLISH = ("magazyn artykuł czytelnik ekran muzyka obrazek strona redakcja numer "
          "zażółć gęślą jaźń źródło łódź kolumna litera wydanie jesień").split()
ENGLISH = ("magazine article reader screen music picture page editor issue column "
           "letter autumn source program demo scene").split()


def article(size, rng):
    parts = ['<TITLE NAME="Generated article">\r\n<AUTHOR NAME="Agnieszka Wróbel">\r\n',
             '<COLOR TEXT=#D8DCF0 LINK=#F2D27A>\r\n<PAGE START=2>\r\n']
    n = sum(len(p) for p in parts)
    k = 0
    while n < size:
        words = rng.choice((POLISH, ENGLISH))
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


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: bench/make_article.py SIZE OUT [SEED]")
    size, out = int(sys.argv[1]), sys.argv[2]
    seed = int(sys.argv[3]) if len(sys.argv) == 4 else 11
    with open(out, "wb") as f:
        f.write(article(size, random.Random(seed)))


if __name__ == "__main__":
    main()
