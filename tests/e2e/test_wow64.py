"""What only a 64-bit Windows shows the two 32-bit programs, under Wine in
64-bit (WoW64) prefixes: the registry's 32-bit view, where a 32-bit host
writes its entries, and Program Files (x86).

    python3 test_wow64.py --ambrel Ambrel.exe --corvenna Corvenna.exe \
        --boxwatch boxwatch.exe --recorder recorder.exe [unittest options]

Each case gets its own package, host and start folders and its own product
code. The other suites run in such prefixes too; these cases need one.
"""

import os

from harness import (
    AMBREL_STRINGS, CORVENNA_STRINGS, CaseFolder, PrefixTest, close_session, parse_tool_paths,
    run_tests, start_suite)


MANUAL = r"HKLM\SOFTWARE\Velmora\Tarnwick\Manual"
MANUAL_32_IN_64 = r"HKLM\SOFTWARE\Wow6432Node\Velmora\Tarnwick\Manual"
# The environment of a 32-bit program on 64-bit Windows, as a command sees it.
SEEN_BY_32_BIT = ["C:\\Program Files (x86)", "x86", "C:\\Program Files"]
PROBE_CMD = (b"@echo off\r\n"
             b"echo %ProgramFiles%>\"%~dp0seen.txt\"\r\n"
             b"echo %PROCESSOR_ARCHITECTURE%>>\"%~dp0seen.txt\"\r\n"
             b"echo %ProgramW6432%>>\"%~dp0seen.txt\"\r\n")

PATHS = None
SESSION = None
TOOLS = None


def setUpModule():
    global PATHS, SESSION, TOOLS
    PATHS, SESSION, TOOLS = start_suite(PATHS, Wow64Test, arch="wow64")


def tearDownModule():
    close_session(SESSION)


class Wow64Test(PrefixTest):
    def folder(self, program, exe_name):
        return CaseFolder(self.prefix, TOOLS, self.case_name(), program, exe_name)

    def host_in_program_files_x86(self, case):
        """The host's folder where a 32-bit installer puts it."""
        host = self.prefix.unix_path(r"C:\Program Files (x86)\Velmora\Tarnwick %s" % case.guid)
        os.makedirs(os.path.join(host, "Prop"))
        return host

    def ambrel_case(self, view64=False):
        case = self.folder(PATHS.ambrel, "Ambrel.exe")
        case.host = self.host_in_program_files_x86(case)
        self.prefix.register_product(case.guid, {
            "InstallLocation": case.win(case.host) + "\\", "InstallFeature": "Full",
            "DisplayVersion": "3.5.0"}, view64)
        case.write_settings("Ambrel.ini", {
            "LocaleID": "", "ProductGUID": case.guid, "TargetFeature": "Full",
            "TargetVersion_Min": "3.0.0", "TargetVersion_Max": "4.0.0"})
        return case

    def corvenna_case(self, view64=False, add_vek="0"):
        case = self.folder(PATHS.corvenna, "Corvenna.exe")
        case.host = self.host_in_program_files_x86(case)
        os.makedirs(os.path.join(case.pkg, "SRC"))
        case.updater = case.recorder("Nordane.exe", folder=case.host)
        self.prefix.register_product(case.guid, {"InstallPath0": case.win(case.host) + "\\"},
                                     view64)
        case.write_settings("Tessaly.ini", {
            "ProductGUID": case.guid, "Nordane_Option": "", "AddVEK": add_vek})
        return case

    def has_key(self, key, view64=False):
        args = ["reg", "query", key] + (["/reg:64"] if view64 else [])
        return self.prefix.run(args, cwd=self.prefix.drive_c) == 0

    def test_host_entry_found_only_in_the_32_bit_view(self):
        # A 32-bit host's entry lies in the 32-bit view; one that only a 64-bit
        # program could see is, for these programs, no host at all.
        host_missing = {"Ambrel": [AMBREL_STRINGS[105][0]], "Corvenna": [CORVENNA_STRINGS[104][0]]}
        for program, view64, exit_code in [
            ("Ambrel", False, 0),
            ("Ambrel", True, 2),
            ("Corvenna", False, 0),
            ("Corvenna", True, 2),
        ]:
            with self.subTest(program=program, view64=view64):
                case = (self.ambrel_case if program == "Ambrel" else self.corvenna_case)(view64)
                report = case.run("/q") if program == "Ambrel" else case.run()
                self.assertFalse(report.timed_out, report.raw)
                self.assertEqual(exit_code, report.exit_code, report.raw)
                self.assertEqual(host_missing[program] if exit_code else [],
                                 [box.text.decode("ascii") for box in report.boxes], report.raw)

    def test_vek_lands_under_wow6432node(self):
        case = self.corvenna_case(add_vek="1")
        report = case.run()
        self.assertEqual(0, report.exit_code, report.raw)
        vek = "%s\\%s\\Vek" % (MANUAL, case.guid)
        self.assertTrue(self.has_key(vek))
        self.assertTrue(self.has_key("%s\\%s\\Vek" % (MANUAL_32_IN_64, case.guid), view64=True))
        self.assertFalse(self.has_key("%s\\%s" % (MANUAL, case.guid), view64=True))

    def test_commands_see_program_files_x86(self):
        # The host in Program Files (x86) as <TargetDir>, and a command script
        # that the shell runs in the 32-bit command interpreter, as it does for
        # a 32-bit program: it sees that program's environment.
        case = self.ambrel_case()
        tool = case.recorder("tool.exe", folder=case.host)
        with open(os.path.join(case.pkg, "probe.cmd"), "wb") as f:
            f.write(PROBE_CMD)
        with open(os.path.join(case.pkg, "drv.sys"), "wb") as f:
            f.write(b"driver")
        case.write_settings("Ambrel.ini", {
            "LocaleID": "", "ProductGUID": case.guid, "TargetFeature": "Full",
            "TargetVersion_Min": "3.0.0", "TargetVersion_Max": "4.0.0",
            "ExcecuteFile01": "<TargetDir>\\tool.exe|/from x86", "ExcecuteFile02": "probe.cmd"})

        report = case.run("/q")

        self.assertEqual(0, report.exit_code, report.raw)
        [run] = tool.runs()
        self.assertIn(self.prefix.encode(case.win(case.host) + "\\tool.exe"), run.command_line)
        with open(os.path.join(case.pkg, "seen.txt"), "rb") as f:
            self.assertEqual(SEEN_BY_32_BIT, [l.strip().decode("ascii") for l in f if l.strip()])
        self.assertEqual(["drv_1.sys"], os.listdir(os.path.join(case.host, "Prop")))


if __name__ == "__main__":
    PATHS, rest = parse_tool_paths()
    run_tests(__name__, rest)
