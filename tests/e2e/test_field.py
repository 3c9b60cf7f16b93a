"""What an administrator meets in the field, end to end under Wine: a
result line that always parses and cannot be forged, commands that start
from any folder and stay hidden, causes that name the real reason, /? and a
default log.

    python3 test_field.py --ambrel Ambrel.exe --corvenna Corvenna.exe \
        --boxwatch boxwatch.exe --recorder recorder.exe --filelock filelock.exe \
        --hiddenstation hiddenstation.exe [unittest options]
"""

import os
import re

from harness import (
    AMBREL_STRINGS, CaseFolder, FileLock, PrefixTest, close_session, exit_codes, parse_report,
    parse_tool_paths, result_lines, run_tests, start_suite, switch_forms)


PATHS = None
SESSION = None
TOOLS = None

UTF8_BOM = b"\xef\xbb\xbf"
NO_WORK_DIRECTORY = b"Can not get the work directory!"
DEFAULT_PRODUCT = "{5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E}"
# The host's InstallFeature of a forged cause: a success line inside it.
FORGED_FEATURE = 'Fu"ll"\r\nResult: exit=0 name=Completed restart=no cause=""'


def setUpModule():
    global PATHS, SESSION, TOOLS
    PATHS, SESSION, TOOLS = start_suite(PATHS, FieldTest)


def tearDownModule():
    close_session(SESSION)


class Case(CaseFolder):
    """A package folder with the program, a host folder with Prop registered
    under the case's product code, a start folder and a log path."""

    def __init__(self, prefix, name, program, folder_name="pkg", exe_name=None, feature="Full"):
        super().__init__(prefix, TOOLS, name, program, exe_name or os.path.basename(program),
                         folder_name)
        self.host = os.path.join(self.root, "host")
        os.makedirs(os.path.join(self.host, "Prop"))
        self.log = os.path.join(self.root, "run.log")
        self.register({
            "InstallLocation": self.win(self.host) + "\\", "InstallPath0": self.win(self.host) + "\\",
            "InstallFeature": ("sz", feature), "DisplayVersion": "3.5.0"})

    def run_with_output(self, *args, hidden_station=False):
        """Runs the program under boxwatch (or on a window station nobody
        sees); gives its report (None there) and its standard output."""
        if hidden_station:
            code, output = self.prefix.output(
                [PATHS.hiddenstation, "60", self.program()] + list(args), cwd=self.start)
            return code, None, output
        report = os.path.join(self.root, "report-%d.txt" % len(os.listdir(self.root)))
        _, output = self.prefix.output(
            [PATHS.boxwatch, self.win(report), self.program()] + list(args), cwd=self.start)
        with open(report, "rb") as f:
            parsed = parse_report(f.read())
        return parsed.exit_code, parsed, output

    def log_arg(self):
        return "/log=" + self.win(self.log)

    def log_text(self, path=None):
        with open(path or self.log, "rb") as f:
            data = f.read()
        if not data.startswith(UTF8_BOM):
            raise AssertionError("the log does not start with a UTF-8 BOM: %r" % data[:16])
        return data[len(UTF8_BOM):].decode("utf-8")


class FieldTest(PrefixTest):
    def case(self, program, **kw):
        return Case(self.prefix, self.case_name(), program, **kw)

    def decoded(self, output):
        return output.decode(self.prefix.codepage)

    def ambrel_package(self, case, **keys):
        values = {"LocaleID": "", "ProductGUID": case.guid, "TargetFeature": "Full",
                  "TargetVersion_Min": "3.0", "TargetVersion_Max": "4.0"}
        values.update(keys)
        case.write_settings("Ambrel.ini", values)
        with open(os.path.join(case.pkg, "drv.sys"), "wb") as f:
            f.write(b"driver")

    def assertOneResult(self, text, exit_code, name, log=False):
        """The one line that starts with "Result:" follows the grammar; its
        parse."""
        found = result_lines(text, log=log)
        self.assertEqual(1, len(found), text)
        self.assertIsNotNone(found[0], "not in the guide's grammar:\n" + text)
        self.assertEqual((exit_code, name), (found[0].exit_code, found[0].name), text)
        return found[0]

    def assertUsage(self, code, report, output, program):
        """/? lists every switch and exit code of the program's lists, as the
        README's tables (held to them) give them."""
        self.assertEqual(0, code, output)
        text = self.decoded(output)
        for part in ["Usage: %s.exe [switches]" % program, "Exit codes:"] + \
                ["  " + s + " " for s in switch_forms(program)] + \
                ["  %-5d %s " % row for row in exit_codes(program)]:
            self.assertIn(part, text)
        self.assertEqual(1, len(report.boxes), report.raw)
        self.assertEqual("information", report.boxes[0].icon)
        self.assertEqual(output, report.boxes[0].text)


class AmbrelFieldTest(FieldTest):
    def test_a_forged_cause_stays_inside_its_result_line(self):
        case = self.case(PATHS.ambrel, feature=FORGED_FEATURE)
        self.ambrel_package(case)
        code, report, output = case.run_with_output("/qn", case.log_arg())
        self.assertEqual(5, code, output)
        self.assertEqual([], report.boxes)
        for text, log in ((self.decoded(output), False), (case.log_text(), True)):
            result = self.assertOneResult(text, 5, "FeatureMismatch", log)
            self.assertEqual('InstallFeature "%s" against TargetFeature "Full": does not match'
                             % FORGED_FEATURE, result.cause)
        self.assertIn(r'cause="InstallFeature \"Fu\"ll\"\x0D\x0AResult: exit=0', self.decoded(output))

    def test_batch_commands_start_from_any_folder_name(self):
        names = ["v %OS% w", "p%OS%", "a!b!c", "x^y", "p&q", "r(s)t", "u v"]
        if self.language == "ja":
            names.append("\u8868 %OS%")  # 0x95 0x5C in Shift_JIS
        for name in names:
            with self.subTest(folder=name):
                case = self.case(PATHS.ambrel, folder_name=name)
                self.ambrel_package(case, ExcecuteFile01="prepare.cmd|one %OS% two")
                with open(os.path.join(case.pkg, "prepare.cmd"), "wb") as f:
                    f.write(b'@echo %*> "%~dp0args.txt"\r\n@exit 3010\r\n')
                code, report, output = case.run_with_output("/q", case.log_arg())
                self.assertEqual(0, code, case.log_text())
                self.assertEqual([], report.boxes)
                self.assertIn("Exit code 3010 (restart required)", case.log_text())
                self.assertEqual(["drv_1.sys"], os.listdir(os.path.join(case.host, "Prop")))

    def test_parameters_stay_as_written_and_the_current_folder_comes_back(self):
        case = self.case(PATHS.ambrel, folder_name="v %OS% w")
        inside = case.recorder("inside.exe")
        after = case.recorder("after.exe", folder=case.host)
        self.ambrel_package(case, ExcecuteFile01="prepare.cmd|x", ExcecuteFile02="inside.exe|/a %OS% b",
                            ExcecuteFile03="<TargetDir>\\after.exe|/c %OS% d")
        with open(os.path.join(case.pkg, "prepare.cmd"), "wb") as f:
            f.write(b"@cd > here.txt\r\n@exit 0\r\n")
        code, report, output = case.run_with_output("/q", case.log_arg())
        self.assertEqual(0, code, case.log_text())
        # The commands in that folder ran from it, the next one from ours.
        self.assertTrue(os.path.exists(os.path.join(case.pkg, "here.txt")))
        [run] = inside.runs()
        self.assertTrue(run.command_line.endswith(b" /a %OS% b"), run.command_line)
        self.assertEqual(self.prefix.encode(case.win(case.pkg)), run.cwd)
        [run] = after.runs()
        self.assertTrue(run.command_line.endswith(b" /c %OS% d"), run.command_line)
        self.assertEqual(self.prefix.encode(case.win(case.start)), run.cwd)

    def test_commands_start_hidden_where_no_box_is_shown(self):
        for args, station, show in ((("/q",), False, b"1"), (("/qn",), False, b"0"),
                                    ((), True, b"0")):
            with self.subTest(args=args, hidden_station=station):
                case = self.case(PATHS.ambrel)
                rec = case.recorder("setup.exe")
                self.ambrel_package(case, ExcecuteFile01="setup.exe")
                code, _, output = case.run_with_output(*args, hidden_station=station)
                self.assertEqual(0, code, output)
                [run] = rec.runs()
                self.assertEqual(show, run.show)

    def test_an_unreadable_definition_file_is_the_cause(self):
        locale = "1041" if self.language == "ja" else "1033"
        refused = "every key takes its default, LocaleID is missing: system locale %s refused" \
            % locale
        # Missing: the box and the exit code as always, the cause names the file.
        case = self.case(PATHS.ambrel)
        code, report, _ = case.run_with_output()
        self.assertEqual(1, code)
        self.assertEqual([AMBREL_STRINGS[104][0 if self.language == "en" else 1]],
                         [b.text.decode(self.prefix.codepage) for b in report.boxes])
        code, report, output = case.run_with_output("/qn")
        result = self.assertOneResult(self.decoded(output), 1, "LocaleRejected")
        path = case.win(os.path.join(case.pkg, "Ambrel.ini"))
        self.assertEqual('Ambrel.ini "%s" cannot be read: error 2 (%s): %s'
                         % (path, result.cause.split("(")[1].split(")")[0], refused),
                         result.cause)
        # Held open by another program without sharing.
        self.ambrel_package(case)
        marker = os.path.join(case.root, "held")
        with FileLock(self.prefix, PATHS.filelock, os.path.join(case.pkg, "Ambrel.ini"), marker):
            code, report, output = case.run_with_output("/qn")
        result = self.assertOneResult(self.decoded(output), 1, "LocaleRejected")
        self.assertTrue(result.cause.startswith('Ambrel.ini "%s" cannot be read: error 32 ' % path),
                        result.cause)
        # A folder of 250 characters: the program fits, Ambrel.ini beside it not.
        deep = "d" * (250 - len(case.win(case.root)) - 1)
        case = self.case(PATHS.ambrel, folder_name=deep, exe_name="A.exe")
        self.ambrel_package(case)
        self.assertEqual(250, len(case.win(case.pkg)))
        code, report, output = case.run_with_output("/qn")
        result = self.assertOneResult(self.decoded(output), 1, "LocaleRejected")
        self.assertEqual('Ambrel.ini cannot be read: its path "%s\\Ambrel.ini" is 261 characters '
                         'long, a path has at most 259: %s' % (case.win(case.pkg), refused),
                         result.cause)

    def test_scripts_start_in_the_program_registered_for_them(self):
        # .vbs runs in Windows Script Host with its WScript.Quit code; a type
        # with no program of its own fails with 193.
        for script, exit_code, cause in (
                ("WScript.Quit 0", 0, ""), ("WScript.Quit 5", 3, "ended with exit code 5")):
            with self.subTest(script=script):
                case = self.case(PATHS.ambrel)
                self.ambrel_package(case, ExcecuteFile01="step.vbs")
                with open(os.path.join(case.pkg, "step.vbs"), "wb") as f:
                    f.write(script.encode() + b"\r\n")
                code, report, output = case.run_with_output("/qn")
                result = self.assertOneResult(self.decoded(output), exit_code,
                                              "Completed" if exit_code == 0 else "SetupFailed")
                self.assertEqual("ExcecuteFile01 " + cause if cause else "", result.cause)
        case = self.case(PATHS.ambrel)
        self.ambrel_package(case, ExcecuteFile01="step.xyz")
        with open(os.path.join(case.pkg, "step.xyz"), "wb") as f:
            f.write(b"x")
        code, report, output = case.run_with_output("/qn")
        result = self.assertOneResult(self.decoded(output), 3, "SetupFailed")
        self.assertTrue(result.cause.startswith("ExcecuteFile01 could not be started: error 193"),
                        result.cause)

    def test_utf8_without_a_mark_loses_a_line_on_a_japanese_system(self):
        # "語" ends in 0x9E, which Shift_JIS reads as a lead byte: the line
        # end after it, and "[Product]" with it, are swallowed.
        case = self.case(PATHS.ambrel)
        self.ambrel_package(case)
        path = os.path.join(case.pkg, "Ambrel.ini")
        with open(path, "rb") as f:
            keys = f.read().replace(b"\r\n", b"\n")
        with open(path, "wb") as f:
            f.write("; 日本語\n".encode("utf-8") + keys)
        code, report, output = case.run_with_output("/qn")
        if self.language == "ja":
            result = self.assertOneResult(self.decoded(output), 1, "LocaleRejected")
            self.assertEqual("LocaleID is missing: system locale 1041 refused", result.cause)
        else:
            self.assertOneResult(self.decoded(output), 0, "Completed")

    def test_the_driver_search_is_joined_once(self):
        case = self.case(PATHS.ambrel)
        self.ambrel_package(case)
        os.remove(os.path.join(case.pkg, "drv.sys"))
        code, _, _ = case.run_with_output("/q", case.log_arg())
        self.assertEqual(0, code)
        self.assertIn('Driver file: nothing matches "%s\\*.sys"' % case.win(case.pkg),
                      case.log_text())

    def test_help_shows_switches_and_exit_codes_and_does_nothing_else(self):
        for switch in ("/?", "/HELP"):
            with self.subTest(switch=switch):
                case = self.case(PATHS.ambrel)
                rec = case.recorder("setup.exe")
                self.ambrel_package(case, ExcecuteFile01="setup.exe")
                code, report, output = case.run_with_output(switch, case.log_arg())
                self.assertUsage(code, report, output, "Ambrel")
                self.assertEqual([], rec.runs())
                self.assertEqual([], os.listdir(os.path.join(case.host, "Prop")))
                self.assertFalse(os.path.exists(case.log))
        code, report, output = case.run_with_output("/qn", "/?")
        self.assertEqual((0, []), (code, report.boxes))
        self.assertIn(b"Exit codes:", output)

    def test_log_without_a_file_name_goes_to_the_temporary_folder(self):
        case = self.case(PATHS.ambrel)
        self.ambrel_package(case)
        code, report, output = case.run_with_output("/q", "/log")
        self.assertEqual((0, []), (code, report.boxes))
        match = re.fullmatch(rb"Log: (.*\\Ambrel-\d{8}-\d{6}-(\d+)\.log)\r\n", output)
        self.assertIsNotNone(match, output)
        path = self.prefix.unix_path(match.group(1).decode(self.prefix.codepage))
        self.assertOneResult(case.log_text(path), 0, "Completed", log=True)
        self.assertIn("[%s] " % match.group(2).decode(), case.log_text(path))


class CorvennaFieldTest(FieldTest):
    def pack(self, case, **keys):
        values = {"ProductGUID": case.guid, "AddVEK": "0"}
        values.update(keys)
        case.write_settings("Tessaly.ini", values)
        TOOLS.add_recorder(self.prefix, case.host, "Nordane.exe")

    def test_the_result_line_starts_a_line_after_a_text_without_line_end(self):
        # Too long for the ANSI path: 140 Japanese characters are 280 bytes.
        # In English a folder that makes the program's path 266 characters;
        # in Japanese two of 70 characters (a Unix name holds 255 bytes).
        # Started by wine itself: boxwatch's start takes no such path, and no
        # box comes.
        root = len(r"C:\e2e\000-") + len(self.case_name())
        folder = os.path.join("\u8868" * 70, "\u8868" * 70) if self.language == "ja" \
            else "f" * (266 - root - 14)
        case = self.case(PATHS.corvenna, folder_name=folder)
        code, output = self.prefix.output([case.program()], cwd=case.start)
        self.assertEqual((6, NO_WORK_DIRECTORY), (code, output))
        if self.language == "ja":
            # No box, whatever the guide's table of boxes once said.
            code, report, output = case.run_with_output()
            self.assertEqual((6, [], NO_WORK_DIRECTORY), (code, report.boxes, output))
        code, output = self.prefix.output([case.program(), "/qn"], cwd=case.start)
        self.assertEqual(6, code)
        self.assertTrue(output.startswith(NO_WORK_DIRECTORY + b"\r\nResult: exit=6 "), output)
        self.assertOneResult(self.decoded(output), 6, "LaunchFailed")

    def test_the_log_says_what_the_file_holds(self):
        case = self.case(PATHS.corvenna)
        self.pack(case, ProductGUID=DEFAULT_PRODUCT, Nordane_Option="")
        code, _, _ = case.run_with_output("/qn", case.log_arg())
        self.assertEqual(2, code)
        log = case.log_text()
        for line in ('ProductGUID = "%s"' % DEFAULT_PRODUCT, "Nordane_Option: empty",
                     'AddVEK = "0"'):
            self.assertIn("] " + line + "\r\n", log)
        case = self.case(PATHS.corvenna)
        code, _, _ = case.run_with_output("/qn", case.log_arg())
        log = case.log_text()
        for line in ('ProductGUID: missing, the default "%s" stands' % DEFAULT_PRODUCT,
                     "Nordane_Option: missing", 'AddVEK: missing, the default "0" stands'):
            self.assertIn("] " + line + "\r\n", log)

    def test_help_shows_switches_and_exit_codes_and_does_nothing_else(self):
        case = self.case(PATHS.corvenna)
        self.pack(case)
        nordane = TOOLS.add_recorder(self.prefix, case.host, "Nordane.exe")
        code, report, output = case.run_with_output("1041", "/help")
        self.assertUsage(code, report, output, "Corvenna")
        self.assertNotIn(b"  /q ", output)
        self.assertEqual([], nordane.runs())


class JapaneseAmbrelFieldTest(AmbrelFieldTest):
    language = "ja"


class JapaneseCorvennaFieldTest(CorvennaFieldTest):
    language = "ja"


if __name__ == "__main__":
    PATHS, rest = parse_tool_paths()
    run_tests(__name__, rest)
