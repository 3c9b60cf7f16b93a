"""What a deployment tool asks of both programs under Wine: /verify before
and after an install, the /receipt key that a detection rule finds (the key
packcheck --detection names, in the registry's 32-bit view, also while the
host holds its driver open), and the /report record, held to its schema.

    python3 test_deployment.py --tools tools.txt [unittest options]
"""

import hashlib
import os
import re
import sys

from harness import (
    write_tree,
    CaseFolder, FileLock, PrefixTest, close_session, parse_tool_paths, result_lines, run_tests,
    start_suite)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs"))
from check_run_reports import validate_report  # noqa: E402

NOT_IN_PLACE = 10
PACK_TIME = 1_600_000_000_123_456_700
DRIVER = b"sample driver " * 40

PATHS = None
SESSION = None
TOOLS = None


def setUpModule():
    global PATHS, SESSION, TOOLS
    PATHS, SESSION, TOOLS = start_suite(PATHS, DeploymentTest)


def tearDownModule():
    close_session(SESSION)


class Package(CaseFolder):
    """The program in its package folder, a host folder registered under the
    case's product code, a log and a report path."""

    def __init__(self, prefix, name, program, exe_name, folder):
        super().__init__(prefix, TOOLS, name, program, exe_name, "pkg" + folder)
        self.host = os.path.join(self.root, "host" + folder)
        os.makedirs(os.path.join(self.host, "Prop"))
        self.host_win = self.win(self.host)
        self.register({"InstallLocation": self.host_win + "\\",
                       "InstallPath0": self.host_win + "\\",
                       "InstallFeature": ("sz", "Full"), "DisplayVersion": "3.5.0"})
        self.log = os.path.join(self.root, "run.log")
        self.report = os.path.join(self.root, "run.json")

    def run_quiet(self, *args):
        """Exit code and the result line on standard output, parsed."""
        code, out = self.prefix.output([self.program(), "/qn", "/log=" + self.win(self.log)]
                                       + list(args), cwd=self.start)
        lines = result_lines(out.decode(self.prefix.codepage))
        return code, lines[-1] if lines else None

    def read_report(self, test):
        with open(self.report, "rb") as f:
            data = f.read()
        report = validate_report(data)
        test.assertEqual([], [n for n in os.listdir(self.root) if n.endswith(".new")])
        return report

    def detection_key(self, test):
        """The key packcheck --detection names for the package."""
        code, out = self.prefix.output([PATHS.packcheck, "--detection", self.win(self.pkg)],
                                       cwd=self.start)
        test.assertEqual(0, code, out)
        return re.search(rb"HKEY_LOCAL_MACHINE\\(SOFTWARE\\Velmora\\Tarnwick\\Receipts\\[0-9a-f]{64})",
                         out).group(1).decode("ascii")

    def receipt_found(self, key):
        """The script rule of the guide: reg query in the 32-bit view."""
        code, _ = self.prefix.output(["reg", "query", "HKLM\\" + key, "/v", "Program", "/reg:32"])
        return code == 0


class DeploymentTest(PrefixTest):
    folder = "-deploy"

    def add_on(self):
        pkg = Package(self.prefix, self.case_name(), PATHS.ambrel, "Ambrel.exe", self.folder)
        pkg.recorder("setup.exe")
        pkg.write_settings("Ambrel.ini", {
            "LocaleID": "1033,1041", "ProductGUID": pkg.guid, "TargetFeature": "Full",
            "TargetVersion_Min": "3.0", "TargetVersion_Max": "4.0",
            "ExcecuteFile01": "setup.exe|/s"})
        write_tree(pkg.pkg, {"sampledrv.sys": (DRIVER, PACK_TIME)})
        return pkg

    def language_pack(self):
        pkg = Package(self.prefix, self.case_name(), PATHS.corvenna, "Corvenna.exe", self.folder)
        pkg.write_settings("Tessaly.ini", {"ProductGUID": pkg.guid, "AddVEK": "0"})
        pkg.nordane = TOOLS.add_recorder(self.prefix, pkg.host, "Nordane.exe")
        write_tree(os.path.join(pkg.pkg, "SRC"), {
            "a.mdl": (b"model a", PACK_TIME),
            self.folder.strip("-") + "/b.txt": (b"text b", PACK_TIME)})
        return pkg

    def test_add_on_is_detected_by_its_receipt_and_verified_on_a_running_host(self):
        pkg = self.add_on()
        driver = pkg.host_win + "\\Prop\\sampledrv_1.sys"
        key = pkg.detection_key(self)
        self.assertFalse(pkg.receipt_found(key))

        code, result = pkg.run_quiet("/verify")
        self.assertEqual((NOT_IN_PLACE, "NotInPlace"), (code, result.name))
        self.assertEqual('"%s" is missing' % driver, result.cause)
        self.assertEqual([], os.listdir(os.path.join(pkg.host, "Prop")))

        code, result = pkg.run_quiet("/receipt", "/report=" + pkg.win(pkg.report))
        self.assertEqual((0, "Completed"), (code, result.name))
        self.assertTrue(pkg.receipt_found(key))
        report = pkg.read_report(self)
        self.assertEqual(("Ambrel", "install", 0), (report["program"], report["mode"],
                                                    report["outcome"]["exitCode"]))
        self.assertEqual(pkg.guid, report["host"]["productCode"])
        [deployed] = report["files"]
        self.assertEqual((driver, "moved", len(DRIVER), hashlib.sha256(DRIVER).hexdigest()),
                         (deployed["path"], deployed["action"], deployed["size"],
                          deployed["sha256"]))
        written = {v["name"]: v["data"] for v in report["registryValues"]}
        self.assertEqual(("Ambrel", pkg.win(pkg.pkg) + "\\", 0),
                         (written["Program"], written["PackageFolder"], written["ExitCode"]))

        # The host holds its driver open without sharing, as a running host does.
        with FileLock(self.prefix, PATHS.filelock, driver, os.path.join(pkg.root, "held")):
            self.assertTrue(pkg.receipt_found(key))
            code, result = pkg.run_quiet("/verify")
            self.assertEqual((0, "Completed", ""), (code, result.name, result.cause))

    def test_failed_run_writes_no_receipt(self):
        pkg = self.add_on()
        pkg.register({"DisplayVersion": "5.0"})
        code, _ = pkg.run_quiet("/receipt", "/report=" + pkg.win(pkg.report))
        self.assertEqual(7, code)
        self.assertFalse(pkg.receipt_found(pkg.detection_key(self)))
        self.assertEqual("LaterVersionInstalled", pkg.read_report(self)["outcome"]["name"])

    def test_language_pack_is_verified_before_and_after(self):
        pkg = self.language_pack()
        installed_b = pkg.host_win + "\\" + self.folder.strip("-") + "\\b.txt"
        code, result = pkg.run_quiet("/verify")
        self.assertEqual(NOT_IN_PLACE, code)
        self.assertEqual('"%s\\a.mdl" is missing (and 2 more)' % pkg.host_win, result.cause)
        self.assertFalse(os.path.exists(os.path.join(pkg.host, "a.mdl")))
        self.assertEqual([], pkg.nordane.runs())

        code, _ = pkg.run_quiet("/receipt")
        self.assertEqual(0, code)
        self.assertTrue(pkg.receipt_found(pkg.detection_key(self)))
        code, result = pkg.run_quiet("/verify", "/report=" + pkg.win(pkg.report))
        self.assertEqual((0, ""), (code, result.cause))
        report = pkg.read_report(self)
        self.assertEqual("verify", report["mode"])
        self.assertIn(installed_b, [f["path"] for f in report["files"]])
        self.assertEqual([], report["registryValues"])

        write_tree(pkg.host, {self.folder.strip("-") + "/b.txt": (b"changed", PACK_TIME - 10**9)})
        code, result = pkg.run_quiet("/verify")
        self.assertEqual(NOT_IN_PLACE, code)
        self.assertEqual('"%s" differs from what the package installs' % installed_b,
                         result.cause)


class JapaneseDeploymentTest(DeploymentTest):
    language = "ja"
    folder = "-\u8868\u793a"  # 表示: 0x95 0x5C, 0x8E 0xA6


if __name__ == "__main__":
    PATHS, rest = parse_tool_paths()
    run_tests(__name__, rest)
