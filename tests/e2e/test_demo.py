"""The demo with what an author tries first: a language pack without its
Tessaly.ini, an add-on in a folder of 240 characters (too long to be
started: the demo says so), and --args with a log path of its own.

    python3 test_demo.py --bin BIN --helpers HELPERS
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--helpers", required=True)
    paths = parser.parse_args()
    work = tempfile.mkdtemp(prefix="demo-test-")
    try:
        pack = os.path.join(work, "pack-without-tessaly")
        shutil.copytree(os.path.join(ROOT, "examples", "corvenna-langpack"), pack)
        os.remove(os.path.join(pack, "Tessaly.ini"))
        deep = os.path.join(work, "a" * 240)
        shutil.copytree(os.path.join(ROOT, "examples", "ambrel-addon"), deep)
        out = subprocess.run(
            [sys.executable, os.path.join(ROOT, "scripts", "demo.py"), "--bin", paths.bin,
             "--helpers", paths.helpers, "--package", pack, deep,
             "--args", r"/log=C:\Downloads\x.log"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=280).stdout.decode()
        print(out)
        failures = []
        for wanted in ("Package 1 of 2", "Package 2 of 2", r"/log=C:\Downloads\x.log",
                       "Exit code 0: installed.",
                       "The program could not be started: CreateProcess failed with error ",
                       "(its path is 264 characters long; no program starts by a path of 260 or "
                       "more: give the package a shorter folder)."):
            if wanted not in out:
                failures.append("missing: " + wanted)
        for unwanted in ("Exit code None", "Downloadsx.log"):
            if unwanted in out:
                failures.append("found: " + unwanted)
        if failures:
            sys.exit("\n".join(failures))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
