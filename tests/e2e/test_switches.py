"""The switches both programs share, end to end under Wine: /log=<file>, /qn
and /whatif.

    python3 test_switches.py --ambrel Ambrel.exe --corvenna Corvenna.exe \
        --boxwatch boxwatch.exe --recorder recorder.exe --filelock filelock.exe \
        --hiddenstation hiddenstation.exe [unittest options]

Each case gets its own package, host and start folders and its own product
code; the prefixes (one per language) are shared by the whole run.
"""

import os
import re

from harness import (
    AMBREL_STRINGS, CORVENNA_STRINGS, CORVENNA_TEXTS, PROJECT_VERSION, CaseFolder, FileLock,
    PrefixTest, close_session, new_guid, parse_report, parse_result_line, parse_tool_paths,
    run_tests, start_suite)


PATHS = None
SESSION = None
TOOLS = None

UTF8_BOM = b"\xef\xbb\xbf"
VERSION = PROJECT_VERSION  # the version resource of both programs
LOCALE_REJECTED = CORVENNA_TEXTS["LocaleRejectedText"]
VELMORA_KEY = r"HKEY_LOCAL_MACHINE\SOFTWARE\Velmora"
# Every line of a log file: the time, the process id, the text.
LOG_LINE = re.compile(r"^\d\d:\d\d:\d\d\.\d{3}  \[(\d+)\] (.*)$")
RESULT_LINE = re.compile(r'^Result: exit=(\d+) name=(\w+) restart=(yes|no)'
                         r'(?: changes=(\d+))? cause="(.*)"$')
UNINSTALL_KEY = r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall"


def setUpModule():
    global PATHS, SESSION, TOOLS
    PATHS, SESSION, TOOLS = start_suite(PATHS, SwitchTest)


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


def changed_paths(before, after):
    """How many paths differ: there in one only, or a file with other bytes,
    time or mode, or a folder with another mode (a folder's time follows its
    entries)."""
    changed = 0
    for path in set(before) | set(after):
        if path not in before or path not in after:
            changed += 1
        elif before[path][0] is None:
            changed += before[path][2] != after[path][2]
        else:
            changed += before[path] != after[path]
    return changed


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

    def assertQuietOutput(self, before, output, exit_code, name):
        """/qn's standard output: `before`, then the result line last."""
        self.assertTrue(output.endswith(b"\r\n"), output)
        lines = output[:-2].split(b"\r\n")
        self.assertEqual(before, b"".join(l + b"\r\n" for l in lines[:-1]))
        return self.assertResult(lines[-1].decode(self.prefix.codepage), exit_code, name)

    def assertResult(self, line, exit_code, name):
        """A result line of that exit code and name; gives its match."""
        match = RESULT_LINE.match(line)
        self.assertIsNotNone(match, line)
        self.assertEqual((str(exit_code), name), match.group(1, 2), line)
        self.assertEqual(exit_code == 0 or name in ("Completed", "Installed"),
                         match.group(5) == "", "a cause for every failure only: " + line)
        return match

    def last_log_text(self, text):
        """The text of a log's last line, without time and process id."""
        match = LOG_LINE.match(text.rstrip("\r\n").split("\r\n")[-1])
        self.assertIsNotNone(match, text)
        return match.group(2)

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
        self.assertQuietOutput(self.prefix.encode(message) + b"\r\n", output, 3, "SetupFailed")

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
        missing = case.win(os.path.join(case.root, "no", "such.log"))
        report, output = case.run_with_output("/log=" + missing)
        self.assertEqual([self.prefix.encode(self.text(AMBREL_STRINGS, 102))],
                         [box.text for box in report.boxes], report.raw)
        self.assertEqual(0, report.exit_code)
        # Only a word on standard error about the log.
        self.assertRegex(output.decode(self.prefix.codepage),
                         r'^The log "%s" cannot be opened: error 3 \(.+\)\r\n$' % re.escape(missing))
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
        self.assertQuietOutput(LOCALE_REJECTED.encode() + b"\r\n", output, 8, "LocaleNotAccepted")
        self.assertEqual([], nordane.runs())

    def test_switches_are_no_locale_numbers(self):
        case = self.case(PATHS.corvenna)
        nordane = self.pack(case, add_vek="0")
        report, output = case.run_with_output("/qn", case.log_arg())
        self.assertNoBox(report, 0)
        self.assertQuietOutput(b"", output, 0, "Installed")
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
        self.assertQuietOutput(self.prefix.encode(message.replace("\n", " ")) + b"\r\n", output,
                               1, "LocaleRejected")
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
        self.assertQuietOutput(self.prefix.encode(message) + b"\r\n", output, 2, "HostNotInstalled")
        self.assertLines([
            "System locale 1041 against the arguments \"1041\": accepted",
            "not found, error 2 (",
            'Message box with the warning icon: "%s", not shown' % message,
            "Exit code 2 (HostNotInstalled)",
        ], case.log_text())


class UnattendedTest(SwitchTest):
    """Runs as a deployment tool makes them: the result line, the restart
    code, shared logs, logs that cannot be had, and no box where nobody sees."""

    def ambrel_package(self, case, **keys):
        values = {"LocaleID": "", "ProductGUID": case.guid, "TargetFeature": "Full",
                  "TargetVersion_Min": "3.0", "TargetVersion_Max": "4.0"}
        values.update(keys)
        case.ini("Ambrel.ini", values)
        with open(os.path.join(case.pkg, "drv.sys"), "wb") as f:
            f.write(b"driver")

    def corvenna_pack(self, case, files=("screens.txt",), guid=None, updater=True):
        case.ini("Tessaly.ini", {"ProductGUID": guid or case.guid, "AddVEK": "0"})
        src = os.path.join(case.pkg, "SRC", "Lang")
        os.makedirs(src)
        for name in files:
            with open(os.path.join(src, name), "wb") as f:
                f.write(b"pack " + name.encode())
        if updater:
            TOOLS.add_recorder(self.prefix, case.host, "Nordane.exe")

    def run_quietly(self, case, *args):
        """A /qn run with a log: its exit code, result line match and log."""
        report, output = case.run_with_output("/qn", case.log_arg(), *args)
        self.assertFalse(report.timed_out, report.raw)
        self.assertEqual([], report.boxes, report.raw)
        return report.exit_code, output, case.log_text()

    def check_result(self, case, args, exit_code, name, cause, restart="no"):
        code, output, log = self.run_quietly(case, *args)
        self.assertEqual(exit_code, code, log)
        stdout_last = output.decode(self.prefix.codepage).rstrip("\r\n").split("\r\n")[-1]
        match = self.assertResult(stdout_last, exit_code, name)
        self.assertEqual(stdout_last, self.last_log_text(log), "the same line closes the log")
        # The cause as the guide's grammar reads it: its escapes undone.
        self.assertIn(cause, parse_result_line(stdout_last).cause)
        self.assertEqual(restart, match.group(3))
        return log

    def test_result_line_for_every_ambrel_exit_code(self):
        # 4 (the framework does not start) cannot be made under Wine: the
        # unit tests give it.
        for code, name, keys, cause in [
            (0, "Completed", {}, ""),
            (1, "LocaleRejected", {"LocaleID": "9999"}, 'against LocaleID "9999": not in the list'),
            (2, "ProductNotInstalled", {"ProductGUID": new_guid()}, ": not found, error 2 ("),
            (3, "SetupFailed", {"ExcecuteFile01": "fails.exe"}, "ExcecuteFile01 ended with exit code 1"),
            (5, "FeatureMismatch", {"TargetFeature": "Lite"},
             'InstallFeature "Full" against TargetFeature "Lite": does not match'),
            (6, "VersionIncompatible", {"TargetVersion_Min": "3.9"}, "earlier than Min"),
            (7, "LaterVersionInstalled", {"TargetVersion_Max": "3.4"},
             'DisplayVersion "3.5.0" against Min "3.0" and Max "3.4": later than Max'),
        ]:
            with self.subTest(code=code):
                case = self.case(PATHS.ambrel)
                self.ambrel_package(case, **keys)
                TOOLS.add_recorder(self.prefix, case.pkg, "fails.exe", 1)
                self.check_result(case, [], code, name, cause)

    def test_result_line_for_every_corvenna_exit_code(self):
        # 1 (no framework) and 9 (a refused key) cannot be made under Wine:
        # the unit tests give them.
        for code, name, arrange, args, cause in [
            (0, "Installed", lambda c: self.corvenna_pack(c), [], ""),
            (2, "HostNotInstalled", lambda c: self.corvenna_pack(c, guid=new_guid()), [],
             ": not found, error 2 ("),
            (3, "FolderCreationFailed", self.folder_that_cannot_be_made, [],
             "Could not create the folder"),
            (4, "FileCopyFailed", self.file_that_cannot_be_copied, [], "Could not copy"),
            (6, "LaunchFailed", lambda c: self.corvenna_pack(c, updater=False), [],
             "Could not start the updater: error 2 ("),
            (8, "LocaleNotAccepted", lambda c: self.corvenna_pack(c), ["1031"],
             'against the arguments "1031": refused'),
        ]:
            with self.subTest(code=code):
                case = self.case(PATHS.corvenna)
                arrange(case)
                self.check_result(case, args, code, name, cause)

    def folder_that_cannot_be_made(self, case):
        # Lang is a file in the host: the folder "a" below it cannot be made,
        # and the file after it in the listing is never tried.
        self.corvenna_pack(case)
        os.makedirs(os.path.join(case.pkg, "SRC", "Lang", "a"))
        with open(os.path.join(case.host, "Lang"), "wb") as f:
            f.write(b"in the way")

    def file_that_cannot_be_copied(self, case):
        self.corvenna_pack(case, files=("screens.txt", "zz.txt"))
        os.makedirs(os.path.join(case.host, "Lang", "screens.txt"))

    def test_a_failed_copy_names_what_was_not_tried(self):
        case = self.case(PATHS.corvenna)
        self.file_that_cannot_be_copied(case)
        _, _, log = self.run_quietly(case)
        src = case.win(os.path.join(case.pkg, "SRC", "Lang"))
        self.assertLines([
            'Could not copy "%s\\screens.txt": error ' % src,
            'Not tried after the failure in "%s\\": 1 file and 0 folders, the first "%s\\zz.txt"'
            % (src, src),
        ], log)

    def test_restart_exit_code(self):
        for exit_code, args, expected, restart, cause in [
            (3010, [], 0, "yes", ""),
            (3010, ["/restartexitcode=3010"], 3010, "yes", ""),
            (3010, ["/RestartExitCode=0"], 0, "yes", ""),
            (0, ["/restartexitcode=3010"], 0, "no", ""),
            # 1641 stays a failure; the result still tells of the restart.
            (1641, ["/restartexitcode=3010"], 3, "yes",
             "ExcecuteFile01 ended with exit code 1641 (the command started a restart)"),
        ]:
            with self.subTest(exit_code=exit_code, args=args):
                case = self.case(PATHS.ambrel)
                self.ambrel_package(case, ExcecuteFile01="cmd.exe")
                TOOLS.add_recorder(self.prefix, case.pkg, "cmd.exe", exit_code)
                log = self.check_result(case, args, expected, "Completed" if expected != 3
                                        else "SetupFailed", cause, restart)
                if exit_code == 1641:
                    self.assertIn("Exit code 1641 (the command started a restart) after ", log)
        # Corvenna takes the switch; none of its steps asks for a restart.
        case = self.case(PATHS.corvenna)
        self.corvenna_pack(case)
        self.check_result(case, ["/restartexitcode=3010"], 0, "Installed", "")

    def test_what_if_counts_the_changes_a_pack_in_place_makes_none(self):
        case = self.case(PATHS.corvenna)
        self.corvenna_pack(case, files=("a.txt", "b.txt"))
        # Folder, two files; the updater's start is no change.
        self.assertEqual("3", self.what_if_changes(case))
        self.assertEqual(0, self.run_quietly(case)[0])
        self.assertEqual("0", self.what_if_changes(case))

        case = self.case(PATHS.ambrel)
        self.ambrel_package(case, ExcecuteFile01="cmd.exe")
        TOOLS.add_recorder(self.prefix, case.pkg, "cmd.exe")
        self.assertEqual("2", self.what_if_changes(case))  # the command and the driver file
        self.assertEqual(0, self.run_quietly(case)[0])
        self.assertEqual("1", self.what_if_changes(case))  # a command always counts

    def test_what_if_exit_code_is_the_real_runs_where_a_read_shows_the_failure(self):
        def prop_missing(c):
            self.ambrel_package(c)
            os.rmdir(c.prop)

        def file_in_props_place(c):
            prop_missing(c)
            with open(c.prop, "wb") as f:
                f.write(b"in the way")

        def file_in_a_folders_place(c):
            self.corvenna_pack(c)
            with open(os.path.join(c.host, "Lang"), "wb") as f:
                f.write(b"in the way")

        def install_path_without_backslash(c):
            self.corvenna_pack(c)
            c.register({"InstallPath0": c.win(c.host)})

        for name, program, arrange, exit_code in [
            ("Prop missing", PATHS.ambrel, prop_missing, 3),
            ("a file in Prop's place", PATHS.ambrel, file_in_props_place, 3),
            ("Nordane.exe missing", PATHS.corvenna,
             lambda c: self.corvenna_pack(c, updater=False), 6),
            ("InstallPath0 without its backslash", PATHS.corvenna,
             install_path_without_backslash, 6),
            ("a file where the pack has a folder", PATHS.corvenna, file_in_a_folders_place, 4),
            ("a file where the pack's folder holds a folder", PATHS.corvenna,
             self.folder_that_cannot_be_made, 3),
        ]:
            with self.subTest(name):
                case = self.case(program)
                arrange(case)
                before = case.machine()
                report, output = case.run_with_output("/whatif")
                self.assertEqual(before, case.machine(), "the what-if run changed the machine")
                self.assertNoBox(report, exit_code)
                self.assertNotIn(b"Copied", output)
                self.assertEqual(exit_code, self.run_quietly(case)[0])

    def test_what_if_follows_the_real_calls_on_names_and_counts_what_the_run_changes(self):
        """Each case: the what-if run's exit code and changes= against the
        real run's exit code and the paths it leaves different."""
        outside = "\u4e2d" if self.language == "en" else "\ud55c"  # a character the page lacks

        def quoted_file_part(c):
            self.ambrel_package(c, ExcecuteFile01='"q_0.exe"|/s')
            c.recorder("q_0.exe")

        def powershell_script(c):
            self.ambrel_package(c, ExcecuteFile01="setup.ps1")
            with open(os.path.join(c.pkg, "setup.ps1"), "wb") as f:
                f.write(b"exit 0\r\n")

        def driver_outside_the_code_page(c):
            self.ambrel_package(c)
            os.rename(os.path.join(c.pkg, "drv.sys"), os.path.join(c.pkg, outside + "drv.sys"))

        def read_only_driver_in_place(c):
            self.ambrel_package(c)
            self.assertEqual(0, self.run_quietly(c)[0])
            os.chmod(os.path.join(c.prop, "drv_1.sys"), 0o444)

        def leftover_temporary_file(c):
            self.ambrel_package(c)
            with open(os.path.join(c.prop, "drv_1.tmp"), "wb") as f:
                f.write(b"left over")

        for name, arrange in [
            ("a quoted file part", quoted_file_part),
            ("a .ps1 command", powershell_script),
            ("a driver named outside the code page", driver_outside_the_code_page),
            ("a read-only driver of the same size and time", read_only_driver_in_place),
            ("a leftover temporary file", leftover_temporary_file),
        ]:
            with self.subTest(name):
                case = self.case(PATHS.ambrel)
                arrange(case)
                before = case.machine()
                report, output = case.run_with_output("/whatif")
                self.assertEqual(before, case.machine(), "the what-if run changed the machine")
                last = output.decode(self.prefix.codepage).rstrip("\r\n").split("\r\n")[-1]
                match = RESULT_LINE.match(last)
                self.assertIsNotNone(match, last)
                host_before = tree_state(case.host)
                real = self.run_quietly(case)[0]
                self.assertEqual(real, report.exit_code, output)
                self.assertEqual(changed_paths(host_before, tree_state(case.host)),
                                 int(match.group(4)), output)

    def what_if_changes(self, case):
        report, output = case.run_with_output("/whatif")
        self.assertEqual(0, report.exit_code, report.raw)
        last = output.decode(self.prefix.codepage).rstrip("\r\n").split("\r\n")[-1]
        match = RESULT_LINE.match(last)
        self.assertIsNotNone(match, last)
        self.assertEqual("0", match.group(1), last)
        return match.group(4)

    def test_eight_runs_at_once_share_one_log_whole(self):
        case = self.case(PATHS.corvenna)
        self.corvenna_pack(case, files=["f%02d.txt" % i for i in range(30)])
        args = [case.program(), "/whatif", case.log_arg()]
        for round_number in range(5):
            if os.path.exists(case.log):
                os.remove(case.log)
            runs = [self.prefix.start(args, cwd=case.start) for _ in range(8)]
            for run in runs:
                self.assertEqual(0, run.wait(timeout=120))
            with open(case.log, "rb") as f:
                data = f.read()
            self.assertEqual(1, data.count(UTF8_BOM), "round %d" % round_number)
            lines = data[len(UTF8_BOM):].decode("utf-8").split("\r\n")
            self.assertEqual("", lines.pop(), "the log ends with a whole line")
            by_process = {}
            for line in lines:
                match = LOG_LINE.match(line)
                self.assertIsNotNone(match, "round %d: a torn line %r" % (round_number, line))
                by_process.setdefault(match.group(1), []).append(match.group(2))
            self.assertEqual(8, len(by_process), "round %d" % round_number)
            counts = {len(texts) for texts in by_process.values()}
            self.assertEqual(1, len(counts), "round %d: lines lost: %s" % (round_number, counts))
            for texts in by_process.values():
                self.assertTrue(texts[0].startswith("==== Corvenna"), texts[0])
                self.assertTrue(texts[-1].startswith("Result: exit=0 "), texts[-1])

    def test_a_log_that_cannot_be_opened_is_named_on_standard_error(self):
        case = self.case(PATHS.ambrel)
        self.ambrel_package(case)
        locked = os.path.join(case.root, "locked.log")
        with open(locked, "wb"):
            pass
        folder = os.path.join(case.root, "start")
        for name, path, error in [
            ("missing folder", case.win(os.path.join(case.root, "no", "x.log")), 3),
            ("a folder", case.win(folder), 5),
            ("a device", "COM9", 2),
            ("a locked file", case.win(locked), 32),
        ]:
            with self.subTest(name):
                for sys_file in os.listdir(case.prop):
                    os.remove(os.path.join(case.prop, sys_file))
                if name == "a locked file":
                    marker = os.path.join(case.root, "marker")
                    with FileLock(self.prefix, PATHS.filelock, locked, marker):
                        report, output = case.run_with_output("/q", "/log=" + path)
                else:
                    report, output = case.run_with_output("/q", "/log=" + path)
                self.assertNoBox(report, 0)
                self.assertRegex(output.decode(self.prefix.codepage),
                                 r'^The log "%s" cannot be opened: error %d \(.+\)\r\n$'
                                 % (re.escape(path), error))
                self.assertEqual(["drv_1.sys"], os.listdir(case.prop))

    def test_no_box_on_a_window_station_nobody_sees(self):
        # The switches of other setup programs, as a deployment tool's user
        # may give them: none is Ambrel's, and the locale check fails.
        case = self.case(PATHS.ambrel)
        self.ambrel_package(case, LocaleID="9999")
        code, output = self.prefix.output(
            [PATHS.hiddenstation, "60", case.program(), "/quiet", "/norestart", "/l*v", "x.log",
             case.log_arg()], cwd=case.start)
        self.assertEqual(1, code, output)
        message = self.text(AMBREL_STRINGS, 104).replace("\n", " ")
        self.assertQuietOutput(self.prefix.encode(message) + b"\r\n", output, 1, "LocaleRejected")
        self.assertLines([
            "The window station is not visible: no message box, as with /qn",
            'Ignored the argument "/quiet"',
            'Ignored the argument "/norestart"',
            'Ignored the argument "/l*v"',
            'Ignored the argument "x.log"',
            'Message box with the error icon: "%s", not shown' % message,
            "Result: exit=1 name=LocaleRejected",
        ], case.log_text())

        case = self.case(PATHS.corvenna)
        self.corvenna_pack(case)
        code, output = self.prefix.output(
            [PATHS.hiddenstation, "60", case.program(), "/quiet", case.log_arg()], cwd=case.start)
        self.assertEqual(8, code, output)
        self.assertQuietOutput(LOCALE_REJECTED.encode() + b"\r\n", output, 8, "LocaleNotAccepted")
        self.assertLines(['"/quiet" is no locale number'], case.log_text())


class JapaneseUnattendedTest(UnattendedTest):
    language = "ja"


if __name__ == "__main__":
    PATHS, rest = parse_tool_paths()
    run_tests(__name__, rest)
