"""Names the ANSI code page cannot hold, past the program's folder, end to
end under Wine: commands of a UTF-16 settings file, the log's path, locale
arguments and the entries of a language pack. Best fit turns each into a
look-alike (A-macron into A; on a Japanese system the yen sign into a
backslash, a-umlaut into a); a decoy of that name lies beside it, and is
never run, written or copied.

    python3 test_names.py --ambrel Ambrel.exe --corvenna Corvenna.exe \
        --boxwatch boxwatch.exe --recorder recorder.exe [unittest options]
"""

import os
import re

from harness import (
    CaseFolder, PrefixTest, close_session, parse_report, parse_tool_paths, run_tests, start_suite)


PATHS = None
SESSION = None
TOOLS = None

UTF8_BOM = b"\xef\xbb\xbf"
RESULT_LINE = re.compile(r'^Result: exit=(\d+) name=(\w+) restart=(yes|no) cause="(.*)"$')
NOT_IN_CODE_PAGE = "holds a character the ANSI code page cannot hold exactly"


def setUpModule():
    global PATHS, SESSION, TOOLS
    PATHS, SESSION, TOOLS = start_suite(PATHS, NameTest)


def tearDownModule():
    close_session(SESSION)


def write_utf16_ini(path, values):
    """A settings file in UTF-16 with its byte order mark, section "Product",
    as an editor saves one that holds any character."""
    text = "[Product]\r\n" + "".join("%s=%s\r\n" % kv for kv in values.items())
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))


def tree(base):
    """{path below base: bytes or None for a folder}, the stand-in updater's
    own files left out."""
    found = {}
    for folder, dirs, names in os.walk(base):
        for name in dirs:
            found[os.path.relpath(os.path.join(folder, name), base)] = None
        for name in names:
            if folder == base and name.startswith("Nordane."):
                continue
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, base)] = f.read()
    return found


class Case(CaseFolder):
    """A package folder with the program, a host folder (with Prop)
    registered under the case's product code, and a start folder apart from
    both."""

    def __init__(self, prefix, name, program):
        super().__init__(prefix, TOOLS, name, program, os.path.basename(program))
        self.host = os.path.join(self.root, "host")
        self.prop = os.path.join(self.host, "Prop")
        self.src = os.path.join(self.pkg, "SRC")
        os.makedirs(self.prop)
        os.makedirs(self.src)
        self.register({
            "InstallLocation": self.win(self.host) + "\\", "InstallPath0": self.win(self.host) + "\\",
            "InstallFeature": "Full", "DisplayVersion": "3.5.0"})

    def run_with_output(self, *args):
        """The report of a run under boxwatch, and what the program wrote to
        standard output and error."""
        report = os.path.join(self.root, "report.txt")
        _, output = self.prefix.output(
            [PATHS.boxwatch, self.win(report), self.program()] + list(args), cwd=self.start)
        with open(report, "rb") as f:
            return parse_report(f.read()), output

    def log_text(self, path):
        with open(path, "rb") as f:
            data = f.read()
        if not data.startswith(UTF8_BOM):
            raise AssertionError("the log does not start with a UTF-8 BOM: %r" % data[:16])
        return data[len(UTF8_BOM):].decode("utf-8")


class NameTest(PrefixTest):
    def case(self, program):
        return Case(self.prefix, self.case_name(), program)

    def assertResult(self, output, exit_code, name, cause_part=None):
        """/qn's last line on standard output: a result line of that exit
        code and name, its cause holding `cause_part`."""
        line = output.rstrip(b"\r\n").split(b"\r\n")[-1].decode(self.prefix.codepage)
        match = RESULT_LINE.match(line)
        self.assertIsNotNone(match, output)
        self.assertEqual((str(exit_code), name), match.group(1, 2), line)
        if cause_part is not None:
            self.assertIn(cause_part, match.group(4))

    def ambrel_package(self, case, **commands):
        """A package that passes every check, its settings in UTF-16."""
        keys = {"LocaleID": "", "ProductGUID": case.guid, "TargetFeature": "Full",
                "TargetVersion_Min": "3.0", "TargetVersion_Max": "4.0"}
        keys.update(commands)
        write_utf16_ini(os.path.join(case.pkg, "Ambrel.ini"), keys)
        with open(os.path.join(case.pkg, "drv.sys"), "wb") as f:
            f.write(b"driver")

    def corvenna_pack(self, case):
        with open(os.path.join(case.pkg, "Tessaly.ini"), "wb") as f:
            f.write(("[Product]\r\nProductGUID=%s\r\nNordane_Option=\r\nAddVEK=0\r\n"
                     % case.guid).encode("ascii"))
        TOOLS.add_recorder(self.prefix, case.host, "Nordane.exe")


class CommandTest(NameTest):
    # (the command's program as written, the decoy best fit makes of it)
    commands = [("\u0100tool.exe", "Atool.exe")]

    def test_a_command_not_in_the_code_page_cannot_start(self):
        for program, decoy_name in self.commands:
            with self.subTest(program):
                case = self.case(PATHS.ambrel)
                self.ambrel_package(case, ExcecuteFile01=program + "|/x",
                                    ExcecuteFile02="after.exe")
                decoy_folder = os.path.join(case.pkg, os.path.dirname(decoy_name))
                os.makedirs(decoy_folder, exist_ok=True)
                decoy = TOOLS.add_recorder(self.prefix, decoy_folder,
                                           os.path.basename(decoy_name))
                after = TOOLS.add_recorder(self.prefix, case.pkg, "after.exe")
                log = os.path.join(case.root, "run.log")
                report, output = case.run_with_output("/qn", "/log=" + case.win(log))
                self.assertFalse(report.timed_out, report.raw)
                self.assertEqual(3, report.exit_code, report.raw)
                self.assertResult(output, 3, "SetupFailed", "ExcecuteFile01 " + NOT_IN_CODE_PAGE)
                self.assertEqual([], decoy.runs(), "the look-alike never runs")
                self.assertEqual([], after.runs(), "the list stops")
                self.assertIn("ExcecuteFile01 %s: the command cannot start" % NOT_IN_CODE_PAGE,
                              case.log_text(log))


class UpdaterOptionTest(NameTest):
    def test_an_option_not_in_the_code_page_starts_no_updater(self):
        case = self.case(PATHS.corvenna)
        write_utf16_ini(os.path.join(case.pkg, "Tessaly.ini"), {
            "ProductGUID": case.guid, "Nordane_Option": "/lang \u0100", "AddVEK": "0"})
        updater = TOOLS.add_recorder(self.prefix, case.host, "Nordane.exe")
        with open(os.path.join(case.src, "data.txt"), "wb") as f:
            f.write(b"data")
        report, output = case.run_with_output("/qn")
        self.assertFalse(report.timed_out, report.raw)
        self.assertEqual(6, report.exit_code, report.raw)
        self.assertResult(output, 6, "LaunchFailed",
                          "Nordane_Option %s: the updater cannot start" % NOT_IN_CODE_PAGE)
        self.assertEqual([], updater.runs(), "no look-alike option is passed on")
        self.assertEqual(b"data", tree(case.host).get("data.txt"))


class JapaneseCommandTest(CommandTest):
    language = "ja"
    # The yen sign's best fit in cp932 is 0x5C, the backslash.
    commands = [("x\u00a5tool.exe", "x/tool.exe")]


class LogPathTest(NameTest):
    # (the log folder's name as given, the folder best fit makes of it)
    folders = [("\u0100log", "Alog")]

    def test_a_log_path_not_in_the_code_page_is_not_opened(self):
        for name, look_alike in self.folders:
            with self.subTest(name):
                case = self.case(PATHS.ambrel)
                self.ambrel_package(case)
                decoy = os.path.join(case.root, "lk", look_alike)
                real = os.path.join(case.root, "lk", name)
                os.makedirs(decoy)
                os.makedirs(real)
                path = case.win(real) + "\\run.log"
                report, output = case.run_with_output("/qn", "/log=" + path)
                self.assertFalse(report.timed_out, report.raw)
                self.assertEqual(0, report.exit_code, "the run goes on without a log")
                self.assertEqual(["drv_1.sys"], os.listdir(case.prop))
                self.assertEqual([], os.listdir(decoy), "nothing is written to the look-alike")
                self.assertEqual([], os.listdir(real))
                text = output.decode(self.prefix.codepage, "replace")
                self.assertRegex(text, r'The log ".*run\.log" cannot be opened: error 123 \(.+\)\r\n')
                self.assertResult(output, 0, "Completed")

    def test_the_log_shows_the_real_command_line(self):
        case = self.case(PATHS.ambrel)
        self.ambrel_package(case)
        log = os.path.join(case.root, "run.log")
        report, _ = case.run_with_output("/qn", "/log=" + case.win(log), "x\u0100y")
        self.assertEqual(0, report.exit_code, report.raw)
        text = case.log_text(log)
        self.assertRegex(text, r"Command line: .*/qn /log=.*run\.log x\u0100y\r\n")
        self.assertIn('Ignored the argument "x*y"', text)


class JapaneseLogPathTest(LogPathTest):
    language = "ja"
    folders = [("T\u00e4rn-1", "Tarn-1")]


class LocaleArgumentTest(NameTest):
    def test_full_width_digits_match_no_locale(self):
        case = self.case(PATHS.corvenna)
        self.corvenna_pack(case)
        with open(os.path.join(case.src, "data.txt"), "wb") as f:
            f.write(b"data")
        locale = {"en": "1033", "ja": "1041"}[self.language]
        full_width = "".join(chr(0xFF10 + int(d)) for d in locale)
        report, output = case.run_with_output("/qn", full_width)
        self.assertFalse(report.timed_out, report.raw)
        self.assertEqual(8, report.exit_code, report.raw)
        self.assertResult(output, 8, "LocaleNotAccepted")
        self.assertEqual({"Prop": None}, tree(case.host), "nothing is copied")
        # The same digits in ASCII are accepted.
        report, output = case.run_with_output("/qn", locale)
        self.assertEqual(0, report.exit_code, report.raw)


class JapaneseLocaleArgumentTest(LocaleArgumentTest):
    language = "ja"


class PackEntryTest(NameTest):
    # (a letter the code page cannot hold, its best fit)
    letters = ("\u0100", "A")

    def test_an_entry_beside_its_look_alike_is_a_copy_failure(self):
        odd, plain = self.letters
        case = self.case(PATHS.corvenna)
        self.corvenna_pack(case)
        with open(os.path.join(case.src, odd + "data.txt"), "wb") as f:
            f.write(b"the odd one")
        with open(os.path.join(case.src, plain + "data.txt"), "wb") as f:
            f.write(b"the twin")
        report, output = case.run_with_output("/qn")
        self.assertFalse(report.timed_out, report.raw)
        self.assertEqual(4, report.exit_code, report.raw)
        self.assertResult(output, 4, "FileCopyFailed", NOT_IN_CODE_PAGE)
        installed = tree(case.host)
        self.assertNotIn(odd + "data.txt", installed)
        self.assertIn(installed.get(plain + "data.txt", b"the twin"), [b"the twin"],
                      "the twin is never written with the other file's bytes")

    def test_a_folder_not_in_the_code_page_is_a_copy_failure(self):
        odd, plain = self.letters
        case = self.case(PATHS.corvenna)
        self.corvenna_pack(case)
        os.makedirs(os.path.join(case.src, odd + "alone"))
        with open(os.path.join(case.src, odd + "alone", "x.txt"), "wb") as f:
            f.write(b"x")
        report, output = case.run_with_output("/qn")
        self.assertFalse(report.timed_out, report.raw)
        self.assertEqual(4, report.exit_code, report.raw)
        self.assertResult(output, 4, "FileCopyFailed", NOT_IN_CODE_PAGE)
        self.assertEqual({"Prop": None}, tree(case.host), "no look-alike folder is made")


class JapanesePackEntryTest(PackEntryTest):
    language = "ja"
    letters = ("\u00e9", "e")


if __name__ == "__main__":
    PATHS, rest = parse_tool_paths()
    run_tests(__name__, rest)
