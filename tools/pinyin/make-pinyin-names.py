#!/usr/bin/env python3
"""Writes the pinyin test's table: 2,000 seeded display names of mixed Han
and Latin text with their expected full spelling and initials, worked out
here straight from the source readings, not from "translation.bin". Han
characters without a reading, and everything else, stand for themselves.
One line per name: name, spelling, initials, tab-separated, UTF-8.

  make-pinyin-names.py OUTPUT [SOURCE]"""
import random
import sys

import pinyin_source

LATIN = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-."
OTHER = "あアㄅ한ＡＺ·😀"   # kana, bopomofo, hangul, full-width, emoji


def name(rng):
    parts = []
    for _ in range(rng.randint(1, 6)):
        pick = rng.random()
        if pick < 0.6:
            parts.append(chr(rng.randint(pinyin_source.FIRST, pinyin_source.LAST)))
        elif pick < 0.93:
            parts.append(rng.choice(LATIN))
        else:
            parts.append(rng.choice(OTHER))
    return "".join(parts)


def expected(text, spellings, initials):
    out = []
    for ch in text:
        spelling = spellings.get(ord(ch))
        out.append((spelling[0] if initials else spelling) if spelling else ch)
    return "".join(out)


def main():
    spellings = pinyin_source.load(*sys.argv[2:3])
    rng = random.Random(20261215)
    names = ["张三", "Tom张", "李四li", "王小明", "绿", "\u4e00\u9fa5"]
    while len(names) < 2000:
        names.append(name(rng))
    with open(sys.argv[1], "w", encoding="utf-8", newline="\n") as f:
        for n in names:
            f.write("%s\t%s\t%s\n" % (n, expected(n, spellings, False),
                                       expected(n, spellings, True)))


if __name__ == "__main__":
    main()
