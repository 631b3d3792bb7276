"""The rows of tests/folding/names.tsv, the one table of names in many scripts that every test
of searching reads: (name, pattern, accents count, found)."""

import os
import re

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "folding", "names.tsv")


def unescape(text):
    return re.sub(r"\\u([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), text)


def cases():
    rows = []
    with open(TABLE, encoding="utf-8") as table:
        for line in table:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            name, pattern, accents, found = line.split("\t")
            rows.append((unescape(name), unescape(pattern), accents == "count", found == "yes"))
    return rows


def names():
    seen = []
    for name, _, _, _ in cases():
        if name not in seen:
            seen.append(name)
    return seen
