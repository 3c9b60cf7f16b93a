#!/usr/bin/env python3
"""Times Corvenna's mirror of a model-data tree against Wine's xcopy.

Builds a tree of 5,000 files in 200 folders (1 KB to 1 MB, about 300 MB),
then, in one Wine prefix and on the same tree, times
  (a) a first mirror into an empty install folder, and
  (b) a rerun where every installed file is newer than the pack's,
for Corvenna and for `xcopy SRC DST /E /D /Y /I /H /R`, and prints the
ratios Corvenna/xcopy (medians of several rounds) and Corvenna's peak
memory for the full tree and for a tenth of it.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

GUID = "{B3C1D2E4-0000-4BEE-8C00-00000000BE0C}"
UNINSTALL = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + GUID


def build_tree(root, files, folders, seed=7):
    """Nested folders (three levels) with files of 1 KB to 1 MB; sizes lean
    small, as model data does, for about 60 KB a file."""
    rng = random.Random(seed)
    dirs = []
    for i in range(folders):
        parts = ["model%02d" % (i % 10), "screen%02d" % (i // 10 % 20)]
        if i % 3 == 0:
            parts.append("parts%03d" % i)
        else:
            parts[-1] += "_%03d" % i
        d = os.path.join(root, *parts)
        os.makedirs(d, exist_ok=True)
        dirs.append(d)
    block = bytes(rng.getrandbits(8) for _ in range(1 << 20))
    total = 0
    for i in range(files):
        size = int(1024 * (1024 ** (rng.random() ** 2.8)))
        with open(os.path.join(dirs[i % folders], "data%05d.bin" % i), "wb") as f:
            f.write(block[:size])
        total += size
    return total


class Prefix:
    def __init__(self, root):
        self.root = root
        self.env = dict(os.environ, WINEPREFIX=os.path.join(root, "pfx"), WINEDEBUG="-all",
                        WINEARCH="win32", LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8")
        self.env.pop("DISPLAY", None)
        self.drive_c = os.path.join(self.env["WINEPREFIX"], "drive_c")
        self.log = open(os.path.join(root, "wine.log"), "ab")

    def wine(self, *args, cwd=None):
        return subprocess.run(["wine", *args], env=self.env, cwd=cwd or self.drive_c,
                              stdout=self.log, stderr=self.log, stdin=subprocess.DEVNULL).returncode

    def boot(self):
        subprocess.run(["wineboot", "-i"], env=self.env, stdout=self.log, stderr=self.log,
                       check=True)
        subprocess.Popen(["wineserver", "-p"], env=self.env).wait()

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=self.log, stderr=self.log)


def timed(fn):
    start = time.perf_counter()
    code = fn()
    return time.perf_counter() - start, code


def peak_kb(prefix, program, cwd):
    """Peak resident memory of the Wine process that runs the program."""
    out = os.path.join(prefix.root, "time.txt")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out, "wine", program], env=prefix.env,
                   cwd=cwd, stdout=prefix.log, stderr=prefix.log, stdin=subprocess.DEVNULL)
    with open(out) as f:
        return int(f.read().split()[-1])


def make_newer(folder):
    later = time.time() + 86400
    for dirpath, _, names in os.walk(folder):
        for n in names:
            os.utime(os.path.join(dirpath, n), (later, later))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corvenna", required=True)
    parser.add_argument("--nordane", required=True, help="a stand-in updater that exits 0")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--files", type=int, default=5000)
    parser.add_argument("--folders", type=int, default=200)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="corvenna-bench-")
    prefix = Prefix(work)
    try:
        print("Booting a Wine prefix ...", flush=True)
        prefix.boot()
        pack = os.path.join(prefix.drive_c, "pack")
        os.makedirs(pack)
        shutil.copy(args.corvenna, os.path.join(pack, "Corvenna.exe"))
        with open(os.path.join(pack, "Tessaly.ini"), "w") as f:
            f.write("[Product]\r\nProductGUID=%s\r\nAddVEK=0\r\n" % GUID)
        total = build_tree(os.path.join(pack, "SRC"), args.files, args.folders)
        print("Tree: %d files in %d folders, %.0f MB" % (args.files, args.folders, total / 1e6))
        prefix.wine("reg", "add", UNINSTALL, "/v", "InstallPath0", "/t", "REG_SZ", "/d",
                    "C:\\host\\", "/f")
        host = os.path.join(prefix.drive_c, "host")

        def fresh_host():
            shutil.rmtree(host, ignore_errors=True)
            os.makedirs(host)
            shutil.copy(args.nordane, os.path.join(host, "Nordane.exe"))

        def corvenna():
            return prefix.wine("C:\\pack\\Corvenna.exe", cwd=pack)

        def xcopy():
            return prefix.wine("xcopy", "C:\\pack\\SRC", "C:\\host", "/E", "/D", "/Y", "/I",
                               "/H", "/R")

        results = {}
        for name, job in (("Corvenna", corvenna), ("xcopy", xcopy)):
            first, rerun = [], []
            for _ in range(args.rounds):
                fresh_host()
                t, code = timed(job)
                if code != 0:
                    sys.exit("%s failed on the first mirror with exit code %d" % (name, code))
                first.append(t)
                make_newer(host)
                t, code = timed(job)
                if code != 0:
                    sys.exit("%s failed on the rerun with exit code %d" % (name, code))
                rerun.append(t)
            results[name] = (statistics.median(first), statistics.median(rerun))
            print("%-8s first mirror %7.2f s   rerun %6.2f s   (medians of %d)" %
                  (name, results[name][0], results[name][1], args.rounds), flush=True)

        fresh_host()
        peak_full = peak_kb(prefix, "C:\\pack\\Corvenna.exe", pack)
        small = os.path.join(prefix.drive_c, "small")
        os.makedirs(small)
        shutil.copy(args.corvenna, os.path.join(small, "Corvenna.exe"))
        shutil.copy(os.path.join(pack, "Tessaly.ini"), small)
        build_tree(os.path.join(small, "SRC"), args.files // 10, args.folders // 10)
        fresh_host()
        peak_small = peak_kb(prefix, "C:\\small\\Corvenna.exe", small)

        c, x = results["Corvenna"], results["xcopy"]
        print()
        print("Ratio Corvenna/xcopy, first mirror: %.2f" % (c[0] / x[0]))
        print("Ratio Corvenna/xcopy, rerun:        %.2f" % (c[1] / x[1]))
        print("Corvenna peak memory: %d KB for the tree, %d KB for a tenth of it" %
              (peak_full, peak_small))
    finally:
        prefix.close()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
