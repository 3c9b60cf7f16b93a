"""What ships, as `cmake --install` and the CPack ZIP lay it out: the
programs, the third-party notices, the README, docs/ and examples/, and
nothing else (no test helper); unsigned, or signed when a certificate is given.

    python3 test_install.py --cmake CMAKE --cpack CPACK --build BUILD_DIR \\
        --source SOURCE_DIR --program Ambrel.exe --program Corvenna.exe ...
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

from harness import PROJECT_VERSION
from harness.wine import Display, WinePrefix, runs_32bit_programs

ARGS = None
SHIPPED_FOLDERS = ("docs", "examples")
NOTICES = "THIRD-PARTY-NOTICES"
SIGNING = ("TARNWICK_SIGN_CERT", "TARNWICK_SIGN_KEY", "TARNWICK_SIGN_PASS_FILE",
           "TARNWICK_SIGN_TIMESTAMP")
# What a signed program does when started from the install tree with no
# package beside it: (arguments, exit code, what it prints).
SIGNED_RUNS = {
    "packcheck.exe": (["--version"], 0, "packcheck %s" % PROJECT_VERSION),
    "Ambrel.exe": (["/qn"], 1, None),      # no Ambrel.ini
    "Corvenna.exe": (["/qn"], 2, None),    # no host installed
}


def tree(base):
    """Every file below base, as a relative path with "/"."""
    found = set()
    for folder, _, names in os.walk(base):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), base).replace(os.sep, "/"))
    return found


def expected_files():
    files = {os.path.basename(p) for p in ARGS.program} | {"README.md", NOTICES}
    for folder in SHIPPED_FOLDERS:
        files |= {folder + "/" + f for f in tree(os.path.join(ARGS.source, folder))}
    return files


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="install-test-")
        self.addCleanup(shutil.rmtree, self.temp)

    def run_tool(self, args, signing=None):
        """Runs a tool with the signing variables of `signing` only."""
        env = {k: v for k, v in os.environ.items() if k not in SIGNING}
        env.update(signing or {})
        done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        self.assertEqual(0, done.returncode, done.stdout.decode(errors="replace"))

    def install(self, root, signing=None):
        self.run_tool([ARGS.cmake, "--install", ARGS.build, "--prefix", root], signing)

    def pack(self, signing=None):
        """Runs cpack; returns the ZIP's path."""
        self.run_tool([ARGS.cpack, "-G", "ZIP", "-B", self.temp,
                       "--config", os.path.join(ARGS.build, "CPackConfig.cmake")], signing)
        [name] = [n for n in os.listdir(self.temp) if n.endswith(".zip")]
        return os.path.join(self.temp, name)

    def test_install_tree_holds_exactly_what_ships(self):
        root = os.path.join(self.temp, "root")
        self.install(root)
        installed = tree(root)
        self.assertEqual(sorted(expected_files()), sorted(installed))
        # The guide and its pictures, and the samples an author starts from.
        for must in ("docs/authors-guide.md", "docs/boxes/ambrel-103-ja.png",
                     "examples/ambrel-addon/Ambrel.ini", "examples/corvenna-langpack/Tessaly.ini"):
            self.assertIn(must, installed)
        # Without a certificate the programs ship as built: unsigned.
        for program in ARGS.program:
            with open(program, "rb") as built, \
                    open(os.path.join(root, os.path.basename(program)), "rb") as shipped:
                self.assertEqual(built.read(), shipped.read(), program)

    def test_zip_holds_the_same_files(self):
        path = self.pack()
        name = os.path.basename(path)
        with zipfile.ZipFile(path) as archive:
            entries = [e for e in archive.namelist() if not e.endswith("/")]
        top = name[:-len(".zip")] + "/"
        self.assertTrue(all(e.startswith(top) for e in entries), entries)
        self.assertEqual(sorted(expected_files()), sorted(e[len(top):] for e in entries))


    def test_notices_carry_the_licences_of_the_linked_runtimes(self):
        root = os.path.join(self.temp, "root")
        self.install(root)
        with open(os.path.join(root, NOTICES), encoding="utf-8") as f:
            notices = f.read()
        listed = set(re.findall(r"\S+\.[ao]\b", notices.split("=" * 78)[0]))
        # GCC's runtime, libstdc++ and the mingw-w64 runtime are in every program.
        for linked in ("libgcc.a", "libstdc++.a", "libmingwex.a", "crt2.o"):
            self.assertIn(linked, listed)
        self.assertIn("GCC RUNTIME LIBRARY EXCEPTION", notices)
        self.assertIn("libstdc++", notices.split("=" * 78, 1)[1])
        self.assertIn("mingw-w64-crt", notices)
        if "libwinpthread.a" in listed:
            self.assertIn("winpthreads", notices)

    @unittest.skipUnless(shutil.which("openssl") and shutil.which("osslsigncode"),
                         "signing needs openssl and osslsigncode")
    def test_signed_install_and_zip(self):
        signing = self.throw_away_certificate()
        root = os.path.join(self.temp, "root")
        self.install(root, signing)
        self.assertEqual(sorted(expected_files()), sorted(tree(root)))
        for program in ARGS.program:
            self.assertVerified(os.path.join(root, os.path.basename(program)),
                                signing["TARNWICK_SIGN_CERT"])
        with zipfile.ZipFile(self.pack(signing)) as archive:
            unpacked = os.path.join(self.temp, "unpacked")
            archive.extractall(unpacked)
        [top] = os.listdir(unpacked)
        for program in ARGS.program:
            self.assertVerified(os.path.join(unpacked, top, os.path.basename(program)),
                                signing["TARNWICK_SIGN_CERT"])

    @unittest.skipUnless(shutil.which("openssl") and shutil.which("osslsigncode")
                         and shutil.which("wine") and shutil.which("Xvfb")
                         and runs_32bit_programs(),
                         "needs openssl, osslsigncode, Xvfb and a Wine that runs 32-bit programs")
    def test_signed_programs_run_under_wine(self):
        signing = self.throw_away_certificate()
        display = Display(self.temp, "signed")
        self.addCleanup(display.close)
        prefix = WinePrefix(self.temp, "en", display)
        prefix.start_boot()
        self.addCleanup(prefix.close)
        prefix.finish_boot()
        root = os.path.join(prefix.drive_c, "shipped")
        self.install(root, signing)
        for name, (args, exit_code, printed) in SIGNED_RUNS.items():
            with self.subTest(name):
                code, out = prefix.output([prefix.win_path(os.path.join(root, name))] + args)
                self.assertEqual(exit_code, code, out)
                if printed is not None:
                    self.assertEqual(printed, out.decode("ascii").strip())

    def throw_away_certificate(self):
        """A self-signed code-signing certificate and its key; returns the
        signing variables that name them."""
        cert, key = os.path.join(self.temp, "cert.pem"), os.path.join(self.temp, "key.pem")
        self.run_tool(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                       "-subj", "/CN=Throw-away test signer", "-keyout", key, "-out", cert,
                       "-addext", "extendedKeyUsage=codeSigning",
                       "-addext", "keyUsage=digitalSignature"])
        return {"TARNWICK_SIGN_CERT": cert, "TARNWICK_SIGN_KEY": key}

    def assertVerified(self, exe, cert):
        done = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", exe],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        output = done.stdout.decode(errors="replace")
        self.assertEqual(0, done.returncode, output)
        self.assertIn("Signature verification: ok", output)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("cmake", "cpack", "build", "source"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--program", action="append", required=True, type=os.path.abspath)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
