"""The switches both programs share, end to end under Wine: /log=<file>, /qn
and /whatif.

    python3 test_switches.py --ambrel Ambrel.exe --corvenna Corvenna.exe \
        --boxwatch boxwatch.exe --recorder recorder.exe [unittest options]

Each case gets its own package, host and start folders and its own product
code; the prefixes (one per language) are shared by the whole run.
"""

import os

from harness import (
    AMBREL_STRINGS, CORVENNA_STRINGS, CORVENNA_TEXTS, CaseFolder, PrefixTest, close_session,
    new_guid, parse_report, parse_tool_paths, run_tests, start_suite)

TOOL_NAMES = ("ambrel", "corvenna", "boxwatch", "recorder")

PATHS = None
SESSION = None
TOOLS = None

UTF8_BOM = b"\xef\xbb\xbf"
VERSION = "1.0.0.0"  # the version resource of both programs
LOCALE_REJECTED = CORVENNA_TEXTS["LocaleRejectedText"]
VELMORA_KEY = r"HKEY_LOCAL_MACHINE\SOFTWARE\Velmora"
UNINSTALL_KEY = r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall"


def setUpModule():
    global PATHS, SESSION, TOOLS
    PATHS, SESSION, TOOLS = start_suite(PATHS, TOOL_NAMES, SwitchTest)


def tearDownModule():
    close_session(SESSION)


def tree_state(base):
    """Every folder and file below base with its bytes, last-write time and mode."""
    state = {}
    for folder, dirs, names in os.walk(base):
        for name in dirs + names:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            content = None
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    content = f.read()
            state[os.path.relpath(path, base)] = (content, info.st_mtime_ns, info.st_mode)
    return state


class Case(CaseFolder):
    """A package folder with the program, a host folder (with Prop)
    registered under the case's product code, and a start folder apart from
    both."""

    def __init__(self, prefix, name, program, folder_name="pkg"):
        super().__init__(prefix, TOOLS, name, program, os.path.basename(program), folder_name)
        self.host = os.path.join(self.root, "host")
        self.prop = os.path.join(self.host, "Prop")
        os.makedirs(self.prop)
        self.log = os.path.join(self.root, "run.log")
        self.register({
            "InstallLocation": self.win(self.host) + "\\", "InstallPath0": self.win(self.host) + "\\",
            "InstallFeature": "Full", "DisplayVersion": "3.5.0"})

    def ini(self, name, keys):
        self.write_settings(name, keys)

    def run_with_output(self, *args):
        """Runs the program under boxwatch; gives its report and what it
        wrote to standard output."""
        report = os.path.join(self.root, "report.txt")
        _, output = self.prefix.output(
            [PATHS.boxwatch, self.win(report), self.program()] + list(args), cwd=self.start)
        with open(report, "rb") as f:
            return parse_report(f.read()), output

    def log_arg(self):
        return "/log=" + self.win(self.log)

    def log_text(self):
        with open(self.log, "rb") as f:
            data = f.read()
        if not data.startswith(UTF8_BOM):
            raise AssertionError("the log does not start with a UTF-8 BOM: %r" % data[:16])
        return data[len(UTF8_BOM):].decode("utf-8")

    def registry(self):
        """The keys a run may touch, as regedit exports them (None: no key)."""
        exported = []
        for number, key in enumerate((UNINSTALL_KEY + "\\" + self.guid, VELMORA_KEY)):
            out = os.path.join(self.root, "export-%d.reg" % number)
            if os.path.exists(out):
                os.remove(out)
            self.prefix.run(["regedit", "/e", self.win(out), key], cwd=self.prefix.drive_c)
            if os.path.exists(out):
                with open(out, "rb") as f:
                    exported.append(f.read())
            else:
                exported.append(None)
        return exported

    def machine(self):
        """Everything a run could change: the host (Prop with it), the
        package, the shared data folder and the registry keys."""
        shared = self.prefix.unix_path(r"C:\ProgramData\Velmora")
        return (tree_state(self.host), tree_state(self.pkg), tree_state(shared),
                self.registry())


class SwitchTest(PrefixTest):
    def case(self, program, **kw):
        return Case(self.prefix, self.case_name(), program, **kw)

    def text(self, table, number):
        return table[number][0 if self.language == "en" else 1]

    def assertNoBox(self, report, exit_code):
        self.assertFalse(report.timed_out, report.raw)
        self.assertEqual([], report.boxes, report.raw)
        self.assertEqual(exit_code, report.exit_code, report.raw)

    def assertLines(self, expected, text):
        """Each expected text is (part of) a line, in this order."""
        lines = text.split("\r\n")
        at = 0
        for wanted in expected:
            while at < len(lines) and wanted not in lines[at]:
                at += 1
            self.assertLess(at, len(lines), "%r not found in order in:\n%s" % (wanted, text))
            at += 1


class AmbrelSwitchTest(SwitchTest):
    def passing_package(self, case, **commands):
        keys = {"LocaleID": "", "ProductGUID": case.guid, "TargetFeature": "Full",
                "TargetVersion_Min": "3.0", "TargetVersion_Max": "4.0"}
        keys.update(commands)
        case.ini("Ambrel.ini", keys)
        with open(os.path.join(case.pkg, "drv.sys"), "wb") as f:
            f.write(b"driver")

    def test_failing_command_in_the_log_without_a_box(self):
        case = self.case(PATHS.ambrel)
        self.passing_package(case, ExcecuteFile01="ok.exe|/first",
                             ExcecuteFile02="fails.exe|/x <TargetDir>")
        TOOLS.add_recorder(self.prefix, case.pkg, "ok.exe", 3010)
        TOOLS.add_recorder(self.prefix, case.pkg, "fails.exe", 7)
        report, output = case.run_with_output("/QN", case.log_arg())

        # No box, the same exit code, and the box's text as one line on stdout.
        self.assertNoBox(report, 3)
        message = self.text(AMBREL_STRINGS, 103)
        self.assertEqual(self.prefix.encode(message) + b"\r\n", output)

        log = case.log_text()
        host, pkg = case.win(case.host), case.win(case.pkg)
        self.assertLines([
            "==== Ambrel %s" % VERSION,
            "Command line: ",
            "System locale ",
            'Program folder: "%s\\"' % pkg,
            'ExcecuteFile01 = "ok.exe|/first"',
            "Exit code 3010 (restart required)",
            'ExcecuteFile02 = "fails.exe|/x <TargetDir>"',
            'ExcecuteFile02: file "%s\\fails.exe", parameters "/x %s"' % (pkg, host),
            "Exit code 7 after ",
            "ExcecuteFile02 failed",
            'Copied the driver file to "%s\\Prop\\drv_1.sys"' % host,
            "Exit code 3 (SetupFailed), message 103",
            'Message box with the error icon: "%s", not shown' % message,
        ], log)
        self.assertTrue(log.endswith("\r\n"))
        self.assertNotIn("\n", log.replace("\r\n", ""), "CR LF lines only")

    def test_log_is_appended_run_after_run(self):
        case = self.case(PATHS.ambrel)
        self.passing_package(case)
        for _ in range(2):
            report, output = case.run_with_output("/q", case.log_arg())
            self.assertNoBox(report, 0)
            self.assertEqual(b"", output)
        with open(case.log, "rb") as f:
            data = f.read()
        self.assertEqual(1, data.count(UTF8_BOM))
        self.assertEqual(2, data.count(("==== Ambrel %s" % VERSION).encode()))
        self.assertIn(b"Exit code 0 (Completed), no message (/q)", data)

    def test_log_that_cannot_be_opened_changes_nothing(self):
        case = self.case(PATHS.ambrel)
        self.passing_package(case)
        report, output = case.run_with_output("/log=" + case.win(os.path.join(case.root, "no", "such.log")))
        self.assertEqual([self.prefix.encode(self.text(AMBREL_STRINGS, 102))],
                         [box.text for box in report.boxes], report.raw)
        self.assertEqual(0, report.exit_code)
        self.assertEqual(b"", output)
        self.assertEqual(["drv_1.sys"], os.listdir(case.prop))

    def test_what_if_changes_nothing_and_reports_the_plan(self):
        case = self.case(PATHS.ambrel)
        self.passing_package(case, ExcecuteFile01="rec.exe|/t=<TargetDir> /s=<Share>")
        rec = TOOLS.add_recorder(self.prefix, case.pkg, "rec.exe")
        before = case.machine()
        report, output = case.run_with_output("/WhatIf", case.log_arg())
        after = case.machine()

        self.assertNoBox(report, 0)
        self.assertEqual([], rec.runs())
        self.assertEqual(before, after)
        self.assertIn("What-if run", case.log_text())

        report_text = output.decode(self.prefix.codepage)
        host, pkg = case.win(case.host), case.win(case.pkg)
        self.assertLines([
            "What-if run",
            'What-if: would open "%s\\rec.exe" with the parameters "/t=%s /s=%s"'
            % (pkg, host, r"C:\ProgramData\Velmora\host"),
            'What-if: would copy "%s\\drv.sys" to "%s\\Prop\\drv_1.tmp"' % (pkg, host),
            'What-if: would move "%s\\Prop\\drv_1.tmp" to "%s\\Prop\\drv_1.sys"' % (host, host),
            "Exit code 0 (Completed), message 102",
            'Message box with the information icon: "%s", not shown'
            % self.text(AMBREL_STRINGS, 102),
        ], report_text)


class CorvennaSwitchTest(SwitchTest):
    def pack(self, case, add_vek="1"):
        case.ini("Tessaly.ini", {"ProductGUID": case.guid, "Nordane_Option": "/lang ja",
                                 "AddVEK": add_vek})
        src = os.path.join(case.pkg, "SRC", "Lang")
        os.makedirs(src)
        with open(os.path.join(src, "screens.txt"), "wb") as f:
            f.write(b"pack")
        return TOOLS.add_recorder(self.prefix, case.host, "Nordane.exe")

    def test_quiet_locale_refused(self):
        # An English system: 1041 is refused, and /qn is no locale number.
        case = self.case(PATHS.corvenna)
        nordane = self.pack(case)
        report, output = case.run_with_output("/qn", "1041")
        self.assertNoBox(report, 8)
        self.assertEqual(LOCALE_REJECTED.encode() + b"\r\n", output)
        self.assertEqual([], nordane.runs())

    def test_switches_are_no_locale_numbers(self):
        case = self.case(PATHS.corvenna)
        nordane = self.pack(case, add_vek="0")
        report, output = case.run_with_output("/qn", case.log_arg())
        self.assertNoBox(report, 0)
        self.assertEqual(b"", output)
        self.assertEqual(1, len(nordane.runs()))
        self.assertLines([
            "==== Corvenna %s" % VERSION,
            "No locale arguments: every system locale is accepted",
            "is not installed: copy",
            "Copy ended: 1 copied, 0 kept, 0 failed",
            "Updater command line: ",
            "The updater ended after ",
            "Exit code 0 (Installed)",
        ], case.log_text())

    def test_what_if_changes_nothing_and_reports_the_plan(self):
        case = self.case(PATHS.corvenna)
        nordane = self.pack(case)
        before = case.machine()
        report, output = case.run_with_output("/whatif")
        self.assertNoBox(report, 0)
        self.assertEqual([], nordane.runs())
        self.assertEqual(before, case.machine())

        host, pkg = case.win(case.host), case.win(case.pkg)
        self.assertLines([
            "What-if run",
            'What-if: would create the folder "%s\\Lang"' % host,
            'What-if: would copy "%s\\SRC\\Lang\\screens.txt" to "%s\\Lang\\screens.txt"'
            % (pkg, host),
            'What-if: would start "%s\\Nordane.exe" /lang ja' % host,
            r"What-if: would create the key HKEY_LOCAL_MACHINE\SOFTWARE\Velmora\Tarnwick\Manual"
            "\\%s\\Vek" % case.guid,
            "Exit code 0 (Installed)",
        ], output.decode(self.prefix.codepage))


class JapaneseSwitchTest(SwitchTest):
    language = "ja"

    def test_japanese_log_reads_back_in_utf8(self):
        # A folder name and the message in Japanese: the log holds them as
        # the same characters, in UTF-8.
        case = self.case(PATHS.ambrel, folder_name="パッケージ表")
        case.ini("Ambrel.ini", {"LocaleID": "1033", "ProductGUID": case.guid})
        report, output = case.run_with_output("/qn", case.log_arg())
        self.assertNoBox(report, 1)
        message = self.text(AMBREL_STRINGS, 104)
        self.assertEqual(self.prefix.encode(message.replace("\n", " ")) + b"\r\n", output)
        self.assertLines([
            "ANSI code page 932",
            'Program folder: "%s\\"' % case.win(case.pkg),
            'System locale 1041 against LocaleID "1033": not in the list, refused',
            "Exit code 1 (LocaleRejected), message 104",
            'Message box with the error icon: "%s", not shown' % message.replace("\n", " "),
        ], case.log_text())

    def test_corvenna_host_missing_quietly(self):
        case = Case(self.prefix, "corvenna-host", PATHS.corvenna)
        case.ini("Tessaly.ini", {"ProductGUID": new_guid()})
        report, output = case.run_with_output("/qn", case.log_arg(), "1041")
        self.assertNoBox(report, 2)
        message = self.text(CORVENNA_STRINGS, 104)
        self.assertEqual(self.prefix.encode(message) + b"\r\n", output)
        self.assertLines([
            "System locale 1041 against the arguments \"1041\": accepted",
            "not found, error 2 (",
            'Message box with the warning icon: "%s", not shown' % message,
            "Exit code 2 (HostNotInstalled)",
        ], case.log_text())


if __name__ == "__main__":
    PATHS, rest = parse_tool_paths(TOOL_NAMES)
    run_tests(__name__, rest)
