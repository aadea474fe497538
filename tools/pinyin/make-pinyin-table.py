#!/usr/bin/env python3
"""Writes "translation.bin", the client's pinyin table: a count, the size of
the string block, one offset per character U+4E00..U+9FA5 into the block, and
the block of NUL-ended spellings (all integers 32-bit little-endian).
Characters without a reading point at the empty string at offset 0.

  make-pinyin-table.py OUTPUT [SOURCE]"""
import struct
import sys

import pinyin_source


def main():
    out = sys.argv[1]
    spellings = pinyin_source.load(*sys.argv[2:3])
    block = bytearray(b"\0")
    offsets = {"": 0}
    index = []
    for code in range(pinyin_source.FIRST, pinyin_source.LAST + 1):
        text = spellings.get(code, "")
        if text not in offsets:
            offsets[text] = len(block)
            block += text.encode("ascii") + b"\0"
        index.append(offsets[text])
    with open(out, "wb") as f:
        f.write(struct.pack("<II", len(index), len(block)))
        f.write(struct.pack("<%dI" % len(index), *index))
        f.write(block)


if __name__ == "__main__":
    main()
