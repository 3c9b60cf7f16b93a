"""Two clean builds of one source tree, in two folders of different depth,
install the same bytes: every shipped file, the programs included.

    python3 test_reproducible.py --cmake CMAKE --source SOURCE_DIR
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None
# Left out of the copies: the source's own builds and its version control.
NOT_COPIED = {"build", ".git", ".cache", "__pycache__"}


def tree(base):
    """{relative path with "/": bytes} of every file below base."""
    found = {}
    for folder, _, names in os.walk(base):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, base).replace(os.sep, "/")] = f.read()
    return found


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


class ReproducibleTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="reproducible-")
        self.addCleanup(shutil.rmtree, self.temp)

    def build_and_install(self, folder):
        """Copies the source to folder, builds the win32 preset there from
        nothing and installs it; returns the install tree."""
        source = os.path.join(self.temp, folder)
        shutil.copytree(ARGS.source, source,
                        ignore=lambda d, names: [n for n in names if n in NOT_COPIED])
        root = os.path.join(self.temp, folder + "-installed")
        env = {k: v for k, v in os.environ.items() if not k.startswith("TARNWICK_SIGN_")}
        for args in (["--preset", "win32"], ["--build", "--preset", "win32"],
                     ["--install", os.path.join("build", "win32"), "--prefix", root]):
            done = subprocess.run([ARGS.cmake] + args, cwd=source, env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            self.assertEqual(0, done.returncode, done.stdout.decode(errors="replace")[-4000:])
        return tree(root)

    def test_two_builds_install_the_same_bytes(self):
        started = time.monotonic()
        first = self.build_and_install("a")
        second = self.build_and_install(os.path.join("other", "deeper", "b"))
        sys.stderr.write("reproducible: two builds in %.1f s\n" % (time.monotonic() - started))
        self.assertEqual(sorted(first), sorted(second))
        self.assertIn("Ambrel.exe", first)
        differing = {name: first_difference(first[name], second[name])
                     for name in first if first[name] != second[name]}
        self.assertEqual({}, differing, "files differ (name: first differing offset)")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--source", required=True, type=os.path.abspath)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
