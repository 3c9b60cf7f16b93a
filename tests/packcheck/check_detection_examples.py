#!/usr/bin/env python3
"""The detection rules of examples/detection name the receipt keys that
packcheck --detection gives for the sample packages, so that a sample
changed without its rule fails here."""

import os
import re
import subprocess
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
EXAMPLES = os.path.join(ROOT, "examples")


def main():
    packcheck = sys.argv[1]
    for package in ("ambrel-addon", "corvenna-langpack"):
        out = subprocess.run([packcheck, "--detection", os.path.join(EXAMPLES, package)],
                             check=True, capture_output=True).stdout.decode("utf-8")
        key = re.search(r"HKEY_LOCAL_MACHINE\\(SOFTWARE\\Velmora\\Tarnwick\\Receipts\\[0-9a-f]{64})",
                        out).group(1)
        with open(os.path.join(EXAMPLES, "detection", package + ".cmd"), encoding="ascii") as f:
            rule = f.read()
        assert ('reg query "HKLM\\%s" /v Program /reg:32' % key) in rule, (package, key)
        assert ("reg query \"HKLM\\%s\"" % key) in out, out
    print("the detection rules name the keys packcheck gives")


if __name__ == "__main__":
    main()
