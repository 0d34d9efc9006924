"""Writes common/escaped_code_points.inc, the code points that the version
description writes as \\u{...}: the general categories Cc, Cf, Cs, Co, Cn, Zl,
Zp and Zs (less U+0020) together with Grapheme_Extend, after Unicode 14.0.0.

  /usr/bin/python3 tools/unicode/escaped_code_points.py          rewrite the table
  /usr/bin/python3 tools/unicode/escaped_code_points.py --check  fail if the committed table differs

Debian 12's /usr/bin/python3 carries Unicode 14.0.0 in unicodedata; another
Python may carry another version, which this refuses.
"""

import pathlib
import sys
import unicodedata

UNICODE_VERSION = "14.0.0"
TABLE = pathlib.Path(__file__).resolve().parents[2] / "common" / "escaped_code_points.inc"
HEADER = "// Generated once from Unicode 14 character data; sorted, non-overlapping.\n"
WIDTH = 100

ESCAPED_CATEGORIES = {"Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp", "Zs"}

# Grapheme_Extend is Mn, Me and Other_Grapheme_Extend; unicodedata does not
# carry the last, so here it is as PropList.txt of Unicode 14.0.0 lists it.
OTHER_GRAPHEME_EXTEND = [
    (0x09BE, 0x09BE), (0x09D7, 0x09D7), (0x0B3E, 0x0B3E), (0x0B57, 0x0B57),
    (0x0BBE, 0x0BBE), (0x0BD7, 0x0BD7), (0x0CC2, 0x0CC2), (0x0CD5, 0x0CD6),
    (0x0D3E, 0x0D3E), (0x0D57, 0x0D57), (0x0DCF, 0x0DCF), (0x0DDF, 0x0DDF),
    (0x1B35, 0x1B35), (0x200C, 0x200C), (0x302E, 0x302F), (0xFF9E, 0xFF9F),
    (0x1133E, 0x1133E), (0x11357, 0x11357), (0x114B0, 0x114B0), (0x114BD, 0x114BD),
    (0x115AF, 0x115AF), (0x11930, 0x11930), (0x1D165, 0x1D165), (0x1D16E, 0x1D172),
    (0xE0020, 0xE007F),
]


def escaped(cp, other_extend):
    if cp == 0x20:
        return False
    category = unicodedata.category(chr(cp))
    return category in ESCAPED_CATEGORIES or category in ("Mn", "Me") or cp in other_extend


def ranges():
    other_extend = {cp for first, last in OTHER_GRAPHEME_EXTEND for cp in range(first, last + 1)}
    found = []
    for cp in range(sys.maxunicode + 1):
        if not escaped(cp, other_extend):
            continue
        if found and found[-1][1] == cp - 1:
            found[-1][1] = cp
        else:
            found.append([cp, cp])
    return found


def table():
    # Entries fill lines of at most WIDTH columns, each line ending in a comma.
    lines, line = [], ""
    for first, last in ranges():
        entry = "{0x%x, 0x%x}," % (first, last)
        if line and len(line) + 1 + len(entry) <= WIDTH:
            line += " " + entry
        else:
            if line:
                lines.append(line)
            line = "    " + entry
    lines.append(line)
    return HEADER + "\n".join(lines) + "\n"


def main(argv):
    if argv not in ([], ["--check"]):
        sys.exit("usage: escaped_code_points.py [--check]")
    if unicodedata.unidata_version != UNICODE_VERSION:
        sys.exit(f"this Python carries Unicode {unicodedata.unidata_version}, the table is made "
                 f"from {UNICODE_VERSION}: run Debian 12's /usr/bin/python3")
    made = table()
    if argv == ["--check"]:
        if TABLE.read_text(encoding="utf-8") != made:
            sys.exit(f"{TABLE} differs from what {pathlib.Path(__file__).name} makes: "
                     "run it and commit the table")
        return
    TABLE.write_text(made, encoding="utf-8", newline="\n")


if __name__ == "__main__":
    main(sys.argv[1:])
