"""What ships, as `cmake --install` and the CPack ZIP lay it out: the
programs, the README, docs/ and examples/, and nothing else (no test helper).

    python3 test_install.py --cmake CMAKE --cpack CPACK --build BUILD_DIR \\
        --source SOURCE_DIR --program Ambrel.exe --program Corvenna.exe ...
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

ARGS = None
SHIPPED_FOLDERS = ("docs", "examples")


def tree(base):
    """Every file below base, as a relative path with "/"."""
    found = set()
    for folder, _, names in os.walk(base):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), base).replace(os.sep, "/"))
    return found


def expected_files():
    files = {os.path.basename(p) for p in ARGS.program} | {"README.md"}
    for folder in SHIPPED_FOLDERS:
        files |= {folder + "/" + f for f in tree(os.path.join(ARGS.source, folder))}
    return files


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="install-test-")
        self.addCleanup(shutil.rmtree, self.temp)

    def run_tool(self, args):
        done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(0, done.returncode, done.stdout.decode(errors="replace"))

    def test_install_tree_holds_exactly_what_ships(self):
        root = os.path.join(self.temp, "root")
        self.run_tool([ARGS.cmake, "--install", ARGS.build, "--prefix", root])
        installed = tree(root)
        self.assertEqual(sorted(expected_files()), sorted(installed))
        # The guide and its pictures, and the samples an author starts from.
        for must in ("docs/authors-guide.md", "docs/boxes/ambrel-103-ja.png",
                     "examples/ambrel-addon/Ambrel.ini", "examples/corvenna-langpack/Tessaly.ini"):
            self.assertIn(must, installed)
        for program in ARGS.program:
            with open(program, "rb") as built, \
                    open(os.path.join(root, os.path.basename(program)), "rb") as shipped:
                self.assertEqual(built.read(), shipped.read(), program)

    def test_zip_holds_the_same_files(self):
        self.run_tool([ARGS.cpack, "-G", "ZIP", "-B", self.temp,
                       "--config", os.path.join(ARGS.build, "CPackConfig.cmake")])
        [name] = [n for n in os.listdir(self.temp) if n.endswith(".zip")]
        with zipfile.ZipFile(os.path.join(self.temp, name)) as archive:
            entries = [e for e in archive.namelist() if not e.endswith("/")]
        top = name[:-len(".zip")] + "/"
        self.assertTrue(all(e.startswith(top) for e in entries), entries)
        self.assertEqual(sorted(expected_files()), sorted(e[len(top):] for e in entries))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("cmake", "cpack", "build", "source"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--program", action="append", required=True, type=os.path.abspath)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
