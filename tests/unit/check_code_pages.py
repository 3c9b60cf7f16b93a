#!/usr/bin/env python3
"""The code page tables against Python's own codecs and Unicode data:

    check_code_pages.py code_page_dump

Every byte and byte pair of 932 and 1252 must give the codec's character
(or none), every character the codec's bytes (or none, and the five bytes
1252 leaves undefined come back as themselves, as Windows writes them), and
every upper case Python's simple one."""

import subprocess
import sys

UNDEFINED_1252 = {0x81, 0x8D, 0x8F, 0x90, 0x9D}


def expected_decode(page, data):
    try:
        text = data.decode("cp%d" % page)
    except UnicodeDecodeError:
        return "-"
    return "%04X" % ord(text) if len(text) == 1 else "-"


def expected_encode(page, code):
    if page == 1252 and code in UNDEFINED_1252:
        return "%02X" % code
    try:
        return chr(code).encode("cp%d" % page).hex().upper()
    except UnicodeEncodeError:
        return "-"


def expected_upper(code):
    up = chr(code).upper()
    return "%04X" % (ord(up) if len(up) == 1 and ord(up) < 0x10000 else code)


def main():
    out = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    wrong = []
    counts = {"D": 0, "E": 0, "U": 0}
    for line in out.splitlines():
        kind, *fields = line.split()
        counts[kind] += 1
        if kind == "D":
            page, data, got = int(fields[0]), bytes.fromhex(fields[1]), fields[2]
            want = expected_decode(page, data)
        elif kind == "E":
            page, code, got = int(fields[0]), int(fields[1], 16), fields[2]
            want = expected_encode(page, code)
        else:
            code, got = int(fields[0], 16), fields[1]
            want = expected_upper(code)
        if got != want:
            wrong.append("%s: want %s" % (line, want))
    # Both pages whole: 128 single bytes of 1252; 932's singles and pairs.
    if counts["D"] < 128 + 60 * 189 or counts["U"] < 60000:
        wrong.append("too few lines: %s" % counts)
    for line in wrong[:20]:
        print(line)
    print("%d lines, %d wrong" % (sum(counts.values()), len(wrong)))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
