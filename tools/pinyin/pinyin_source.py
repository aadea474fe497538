"""Reads the per-character pinyin readings that Debian's
golang-github-mozillazg-go-pinyin-dev ships (drawn from Unicode's readings)
and gives each character its first reading without tone marks."""
import re
import unicodedata

DEFAULT_SOURCE = ("/usr/share/gocode/src/github.com/mozillazg/go-pinyin/"
                  "pinyin_dict.go")
FIRST, LAST = 0x4E00, 0x9FA5


def plain(reading):
    """The reading in plain ASCII: tone marks dropped, u with diaeresis as v."""
    out = []
    for ch in unicodedata.normalize("NFD", reading):
        if ch == "\u0308":      # the diaeresis of ü: "lü" is written "lv"
            out[-1] = "v"
        elif not unicodedata.combining(ch):
            out.append(ch)
    text = "".join(out).lower()
    if not re.fullmatch(r"[a-z]+", text):
        raise ValueError("unexpected reading %r" % reading)
    return text


def load(path=DEFAULT_SOURCE):
    """Code point -> spelling, for the characters the source reads."""
    spellings = {}
    with open(path, encoding="utf-8") as f:
        for m in re.finditer(r'0x([0-9A-Fa-f]+): "([^"]*)"', f.read()):
            code = int(m.group(1), 16)
            first = m.group(2).split(",")[0].strip()
            if FIRST <= code <= LAST and first:
                spellings[code] = plain(first)
    return spellings
