"""Ambrel.exe end to end under Wine: messages, exit codes, commands, driver files.

    python3 test_ambrel.py --ambrel Ambrel.exe --boxwatch boxwatch.exe \
        --recorder recorder.exe [unittest options]

Each case gets its own package, host and start folders and its own product
code; the prefixes (one per language) are shared by the whole run.
"""

import os
import shutil
import unittest

from harness import (
    AMBREL_STRINGS, CaseFolder, PrefixTest, close_session, file_size, kill_when, new_guid,
    parse_tool_paths, run_tests, start_suite, write_big_file, write_ini)

MESSAGES = AMBREL_STRINGS

# A fixed last-write time with a sub-second part, in 100 ns steps as Windows keeps it.
DRIVER_MTIME_NS = 1_600_000_000_123_456_700

PATHS = None
SESSION = None
TOOLS = None


def setUpModule():
    global PATHS, SESSION, TOOLS
    PATHS, SESSION, TOOLS = start_suite(PATHS, AmbrelTest)


def tearDownModule():
    close_session(SESSION)


class Case(CaseFolder):
    """One package folder with Ambrel, a host installation registered under
    its own product code, and a start folder apart from both."""

    def __init__(self, prefix, name, exe_name="Ambrel.exe", pkg_name="pkg",
                 host_name="host", with_prop=True, host=None):
        super().__init__(prefix, TOOLS, name, PATHS.ambrel, exe_name, pkg_name)
        self.host = os.path.join(self.root, host_name)
        self.prop = os.path.join(self.host, "Prop")
        os.makedirs(self.prop if with_prop else self.host)
        values = {"InstallLocation": self.win(self.host) + "\\",
                  "InstallFeature": "Full", "DisplayVersion": "3.5.0"}
        values.update(host or {})
        self.register(values)

    def definition(self, **keys):
        """Writes Ambrel.ini: passing checks unless keys say otherwise; a key
        given as None is left out."""
        product = {"LocaleID": "", "ProductGUID": self.guid, "TargetFeature": "Full",
                   "TargetVersion_Min": "3.0.0", "TargetVersion_Max": "4.0.0"}
        product.update(keys)
        self.write_settings("Ambrel.ini", product)

    def driver(self, name="drv.sys", content=b"driver v1", mtime_ns=DRIVER_MTIME_NS):
        path = os.path.join(self.pkg, name)
        with open(path, "wb") as f:
            f.write(content)
        os.utime(path, ns=(mtime_ns, mtime_ns))
        return path

    def deployed(self):
        return sorted(os.listdir(self.prop)) if os.path.isdir(self.prop) else []


class AmbrelTest(PrefixTest):
    def case(self, **kw):
        return Case(self.prefix, self.case_name(), **kw)

    def message(self, number):
        return self.prefix.encode(MESSAGES[number][0 if self.language == "en" else 1])

    def assertOutcome(self, report, message, exit_code, caption="Ambrel"):
        """message: a number of the string table, or None for no box at all."""
        self.assertFalse(report.timed_out, report.raw)
        if message is None:
            self.assertEqual([], report.boxes, report.raw)
        else:
            self.assertEqual(1, len(report.boxes), report.raw)
            box = report.boxes[0]
            self.assertEqual(self.message(message), box.text)
            self.assertEqual("information" if message == 102 else "error", box.icon)
            self.assertEqual(self.prefix.encode(caption), box.caption)
        self.assertEqual(exit_code, report.exit_code, report.raw)


class OutcomeTest(AmbrelTest):
    def test_no_definition_file(self):
        case = self.case()
        case.driver()
        self.assertOutcome(case.run(), 104, 1)
        self.assertEqual([], case.deployed())

    def test_own_console_window_is_hidden(self):
        # Started with a console window of its own, as from a command window:
        # by the time its box is up, that window must be gone from the screen.
        case = self.case()
        report = case.run(new_console=True)
        self.assertOutcome(report, 104, 1)
        self.assertEqual("hidden", report.console, report.raw)

    def test_success_and_quiet_switch(self):
        for args, locale, message in [
            ([], "", 102),
            (["/q"], "1033", None),
            (["x", "/q", "y"], "1041,1033", None),
            (["/Q"], "", 102),
            (["/quiet"], "", 102),
        ]:
            with self.subTest(args=args, locale=locale):
                case = self.case()
                case.definition(LocaleID=locale)
                case.driver()
                self.assertOutcome(case.run(*args), message, 0)
                self.assertEqual(["drv_1.sys"], case.deployed())

    def test_failing_checks(self):
        # Each stops the run before the install actions: nothing runs, nothing is deployed.
        absent = new_guid()
        for what, keys, host, args, message, code in [
            ("other locale", {"LocaleID": "1041"}, {}, [], 104, 1),
            ("blank in list", {"LocaleID": "1041, 1033"}, {}, [], 104, 1),
            ("locale, quiet", {"LocaleID": "1041"}, {}, ["/q"], 104, 1),
            ("no such product", {"ProductGUID": absent}, {}, [], 105, 2),
            ("feature case", {"TargetFeature": "full"}, {}, [], 105, 5),
            ("feature not REG_SZ", {}, {"InstallFeature": ("expand", "Full")}, [], 105, 5),
            ("below minimum", {"TargetVersion_Min": "3.6.0"}, {}, [], 105, 6),
            ("min key missing", {"TargetVersion_Min": None}, {}, [], 105, 6),
            ("above maximum", {"TargetVersion_Max": "3.4.9"}, {}, [], 106, 7),
            ("10 above 9", {"TargetVersion_Max": "3.9.0"}, {"DisplayVersion": "3.10.0"}, [], 106, 7),
        ]:
            with self.subTest(what):
                case = self.case(host=host)
                case.definition(ExcecuteFile01="rec.exe", **keys)
                rec = case.recorder("rec.exe")
                case.driver()
                self.assertOutcome(case.run(*args), message, code)
                self.assertEqual([], rec.runs())
                self.assertEqual([], case.deployed())

    def test_caption_is_program_name(self):
        for exe, caption in [("Ambrel.exe", "Ambrel"), ("Setup.exe", "Setup")]:
            with self.subTest(exe):
                case = self.case(exe_name=exe)
                case.definition()
                self.assertOutcome(case.run(), 102, 0, caption=caption)


class CommandTest(AmbrelTest):
    def test_exit_codes(self):
        # A failed command does not stop the driver file from being deployed.
        for exit_code, message, code in [(0, 102, 0), (3010, 102, 0), (1, 103, 3)]:
            with self.subTest(exit_code=exit_code):
                case = self.case()
                case.definition(ExcecuteFile01="first.exe", ExcecuteFile02="second.exe")
                first = case.recorder("first.exe", exit_code)
                second = case.recorder("second.exe")
                case.driver()
                self.assertOutcome(case.run(), message, code)
                self.assertEqual(1, len(first.runs()))
                self.assertEqual(0 if code else 1, len(second.runs()))
                self.assertEqual(["drv_1.sys"], case.deployed())

    def test_placeholders_and_folders(self):
        case = self.case()
        os.makedirs(os.path.join(case.pkg, "sub"))
        case.definition(
            ExcecuteFile01="rec.exe|/t=<TargetDir> /s=<Share> /t=<TargetDir>",
            ExcecuteFile02=r"sub\nested.exe",
            ExcecuteFile03=r"<TargetDir>\tool.exe|<targetdir>")
        rec = case.recorder("rec.exe")
        nested = case.recorder("nested.exe", folder=os.path.join(case.pkg, "sub"))
        tool = case.recorder("tool.exe", folder=case.host)
        self.assertOutcome(case.run(), 102, 0)

        host = case.win(case.host)
        share = r"C:\ProgramData\Velmora\host"
        runs = rec.runs() + nested.runs() + tool.runs()
        self.assertEqual(3, len(runs))
        self.assertTrue(runs[0].command_line.endswith(
            self.prefix.encode(" /t=%s /s=%s /t=%s" % (host, share, host))), runs[0])
        self.assertIn(self.prefix.encode(case.win(os.path.join(case.pkg, "rec.exe"))),
                      runs[0].command_line)
        self.assertTrue(runs[2].command_line.endswith(b" <targetdir>"), runs[2])
        # Relative program parts are found in the package folder, yet every
        # command runs in the folder that Ambrel was started in.
        for run in runs:
            self.assertEqual(self.prefix.encode(case.win(case.start)), run.cwd)

    def test_missing_program(self):
        case = self.case()
        case.definition(ExcecuteFile01="absent.exe", ExcecuteFile02="rec.exe")
        rec = case.recorder("rec.exe")
        case.driver()
        self.assertOutcome(case.run(), 103, 3)
        self.assertEqual([], rec.runs())
        self.assertEqual(["drv_1.sys"], case.deployed())


class DriverFileTest(AmbrelTest):
    def test_numbered_copies(self):
        case = self.case()
        case.definition()
        source = case.driver()

        self.assertOutcome(case.run("/q"), None, 0)
        self.assertEqual(["drv_1.sys"], case.deployed())
        first = os.stat(os.path.join(case.prop, "drv_1.sys"))
        self.assertEqual((os.stat(source).st_size, DRIVER_MTIME_NS),
                         (first.st_size, first.st_mtime_ns))

        self.assertOutcome(case.run("/q"), None, 0)
        self.assertEqual(["drv_1.sys"], case.deployed())

        case.driver(content=b"driver v2, longer", mtime_ns=DRIVER_MTIME_NS + 10**9)
        self.assertOutcome(case.run("/q"), None, 0)
        self.assertEqual(["drv_1.sys", "drv_2.sys"], case.deployed())
        with open(os.path.join(case.prop, "drv_1.sys"), "rb") as f:
            self.assertEqual(b"driver v1", f.read())
        with open(os.path.join(case.prop, "drv_2.sys"), "rb") as f:
            self.assertEqual(b"driver v2, longer", f.read())

    def test_prop_folder_missing(self):
        case = self.case(with_prop=False)
        case.definition()
        case.driver()
        self.assertOutcome(case.run("/q"), 103, 3)
        self.assertFalse(os.path.exists(case.prop))


class JapaneseTest(AmbrelTest):
    language = "ja"

    def test_messages(self):
        for what, keys, with_prop, message, code in [
            ("complete", {"LocaleID": "1041"}, True, 102, 0),
            ("locale", {"LocaleID": "1033"}, True, 104, 1),
            ("no product", {"ProductGUID": new_guid()}, True, 105, 2),
            ("later version", {"TargetVersion_Max": "3.4"}, True, 106, 7),
            ("no Prop", {}, False, 103, 3),
        ]:
            with self.subTest(what):
                case = self.case(with_prop=with_prop)
                case.definition(**keys)
                case.driver()
                self.assertOutcome(case.run(), message, code)

    def test_folders_with_5c_trail_bytes(self):
        # "ソ" and "表" end in the byte 0x5C in cp932, the value of a backslash.
        name = "ソ表"
        self.assertEqual(b"\x83\x5c\x95\x5c", self.prefix.encode(name))
        case = self.case(pkg_name="pkg" + name, host_name="host" + name)
        case.definition(LocaleID="1041", ExcecuteFile01="rec.exe|<Share>")
        rec = case.recorder("rec.exe")
        case.driver(name="drv%s.sys" % name)
        self.assertOutcome(case.run(), 102, 0)
        self.assertEqual(["drv%s_1.sys" % name], case.deployed())
        [run] = rec.runs()
        share = r"C:\ProgramData\Velmora\host" + name
        self.assertTrue(run.command_line.endswith(b" " + self.prefix.encode(share)), run)



class ConsoleTest(AmbrelTest):
    # A title as long as the 1,024-byte buffer that was once its limit.
    long_title = "t" * 1500

    def test_console_title_comes_back_whole(self):
        # The console of its own is hidden, and its title is put back as it
        # was, however long, and also when it was empty.
        for what, title in [("long", self.long_title), ("empty", "")]:
            with self.subTest(what):
                case = self.case()
                case.definition()
                report = case.run(new_console=True, title=title)
                self.assertOutcome(report, 102, 0)
                self.assertEqual("hidden", report.console, report.raw)
                self.assertEqual(title, report.title, report.raw)

    def test_shared_console_stays_visible(self):
        # Run from the user's command window, the window is the user's: it
        # stays on the screen.
        case = self.case()
        case.definition()
        report = TOOLS.run_watched(self.prefix, "cmd.exe", ["/c", case.program()],
                                   cwd=case.start, new_console=True, any_process=True)
        self.assertOutcome(report, 102, 0)
        self.assertEqual("visible", report.console, report.raw)


class JapaneseConsoleTest(ConsoleTest):
    language = "ja"
    long_title = "あ" * 512  # 1,024 bytes in cp932


class LongFolderTest(AmbrelTest):
    language = "ja"

    def test_folder_beyond_the_ansi_path_buffer(self):
        # In cp932 the path passes 259 bytes long before 259 characters. A
        # cut path would name the parent folder, which holds a package that
        # would pass: nothing of it may be read, run or deployed.
        case = self.case()
        parent = os.path.join(case.pkg, "あ" * 60)
        os.makedirs(parent)
        deep = os.path.join(parent, "い" * 70)
        program = case.win(os.path.join(deep, "Ambrel.exe"))
        self.assertLess(len(program), 260)
        self.assertGreater(len(self.prefix.encode(program)), 259)
        os.makedirs(deep)
        shutil.copyfile(PATHS.ambrel, os.path.join(deep, "Ambrel.exe"))
        write_ini(os.path.join(parent, "Ambrel.ini"),
                  {"Product": {"LocaleID": "", "ProductGUID": case.guid, "TargetFeature": "",
                               "TargetVersion_Min": "", "TargetVersion_Max": "",
                               "ExcecuteFile01": "rec.exe"}}, self.prefix.codepage)
        rec = case.recorder("rec.exe", folder=parent)
        with open(os.path.join(parent, "drv.sys"), "wb") as f:
            f.write(b"parent's driver")
        report = TOOLS.run_watched(self.prefix, program, cwd=case.start)
        self.assertOutcome(report, 103, 3)
        self.assertEqual([], rec.runs())
        self.assertEqual([], case.deployed())


class LookAlikeFolderTest(AmbrelTest):
    """Names the ANSI code page cannot hold. Best fit turns them into a
    look-alike (A-macron into A) or into "?": the folder beside the package,
    or none. A decoy folder of that name holds a package that would pass."""

    # (the real folder's name, the look-alike the system would hand back)
    names = [("\u0100pkg", "Apkg"), ("pk\uff47", "pkg"), ("x\u0141y", "xLy"),
             ("\u4e2d\u6587", None)]

    def decoy_package(self, case, folder):
        os.makedirs(folder, exist_ok=True)
        write_ini(os.path.join(folder, "Ambrel.ini"),
                  {"Product": {"LocaleID": "", "ProductGUID": case.guid, "TargetFeature": "",
                               "TargetVersion_Min": "", "TargetVersion_Max": "",
                               "ExcecuteFile01": "rec.exe"}}, self.prefix.codepage)
        with open(os.path.join(folder, "drv.sys"), "wb") as f:
            f.write(b"decoy's driver")
        return case.recorder("rec.exe", folder=folder)

    def test_program_folder(self):
        for name, look_alike in self.names:
            with self.subTest(name):
                case = self.case(pkg_name="unused")
                folder = os.path.join(case.root, name)
                os.makedirs(folder)
                shutil.copyfile(PATHS.ambrel, os.path.join(folder, "Ambrel.exe"))
                decoy = self.decoy_package(case, os.path.join(case.root, look_alike)) \
                    if look_alike else None
                report = TOOLS.run_watched(self.prefix, case.win(os.path.join(folder, "Ambrel.exe")),
                                           cwd=case.start)
                self.assertOutcome(report, 103, 3)
                if decoy:
                    self.assertEqual([], decoy.runs())
                self.assertEqual([], case.deployed())

    def test_install_folder(self):
        for name, look_alike in self.names:
            with self.subTest(name):
                case = self.case(pkg_name="package", host_name=name)
                case.definition(ExcecuteFile01="rec.exe")
                case.driver()
                rec = case.recorder("rec.exe")
                decoy_prop = os.path.join(case.root, look_alike or "unused", "Prop")
                os.makedirs(decoy_prop)
                self.assertOutcome(case.run("/q"), 103, 3)
                self.assertEqual([], rec.runs(), "no command runs")
                self.assertEqual([], case.deployed())
                self.assertEqual([], os.listdir(decoy_prop))


class JapaneseLookAlikeFolderTest(LookAlikeFolderTest):
    language = "ja"
    # Hangul has no form in cp932: it comes back as "?".
    names = [("\ud55c\uae00", None)]


class InterruptedDeploymentTest(AmbrelTest):
    """A run killed while the driver file is copied (a deployment tool's
    time-out, a shutdown), then run again."""

    size = 192 << 20

    def big_case(self):
        case = self.case()
        case.definition()
        source = os.path.join(case.pkg, "drv.sys")
        write_big_file(source, self.size, seed=1)
        os.utime(source, ns=(DRIVER_MTIME_NS, DRIVER_MTIME_NS))
        return case, source

    def assertDeployedWhole(self, case, source):
        self.assertEqual(["drv_1.sys"], case.deployed(), "no cut or temporary file stays")
        with open(source, "rb") as a, open(os.path.join(case.prop, "drv_1.sys"), "rb") as b:
            self.assertTrue(a.read() == b.read(), "the deployed file is the package's, byte for byte")

    def test_killed_and_run_again(self):
        temporary = lambda case: os.path.join(case.prop, "drv_1.tmp")
        # The success box holds the run after the move until it is killed.
        for point, args, reached in [
            ("as the data begins", ["/q"], lambda case: file_size(temporary(case)) is not None),
            ("in the middle of the data", ["/q"],
             lambda case: (file_size(temporary(case)) or 0) >= self.size // 3),
            ("after the move", [],
             lambda case: os.path.exists(os.path.join(case.prop, "drv_1.sys"))),
        ]:
            with self.subTest(point):
                case, source = self.big_case()
                proc = self.prefix.start([case.program()] + args, cwd=case.start)
                self.assertTrue(kill_when(proc, lambda: reached(case)), "it ended first")
                for name in case.deployed():
                    # Only ever the whole driver file under a .sys name.
                    if name.endswith(".sys"):
                        self.assertEqual(self.size, file_size(os.path.join(case.prop, name)))
                self.assertOutcome(case.run("/q"), None, 0)
                self.assertDeployedWhole(case, source)

    def test_runs_at_once_and_again(self):
        # Two runs of one package at once take turns; a third from a fresh
        # copy of the package, whose files have new times, finds the same
        # driver file there.
        for round_ in range(3):
            with self.subTest(round_):
                case, source = self.big_case()
                runs = [self.prefix.start([case.program(), "/q"], cwd=case.start)
                        for _ in range(2)]
                self.assertEqual([0, 0], [proc.wait(timeout=120) for proc in runs])
                self.assertDeployedWhole(case, source)
        fresh = os.path.join(case.root, "fresh")
        shutil.copytree(case.pkg, fresh)
        os.utime(os.path.join(fresh, "drv.sys"))
        report = TOOLS.run_watched(self.prefix, case.win(os.path.join(fresh, "Ambrel.exe")),
                                   ["/q"], cwd=case.start)
        self.assertOutcome(report, None, 0)
        self.assertDeployedWhole(case, source)


if __name__ == "__main__":
    PATHS, rest = parse_tool_paths()
    run_tests(__name__, rest)
