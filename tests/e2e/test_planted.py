"""Names planted where the programs write, end to end under Wine: links (Unix
symbolic and hard links in the prefix, as Wine shows links), folders and
stale files in place of Ambrel's lock and temporary file and of Corvenna's
copy marker; linked Prop and install folders; markers of other times; and
waits for another run's lock or marker that end.

    python3 test_planted.py --ambrel Ambrel.exe --corvenna Corvenna.exe \
        --boxwatch boxwatch.exe --recorder recorder.exe --filelock filelock.exe \
        [unittest options]

Each case checks that the file a link leads to (the victim) is left byte for
byte, and that what was planted is still there.
"""

import os
import re
import time

from harness import (
    write_tree, read_tree,
    CaseFolder, FileLock, PrefixTest, close_session, file_size, kill_when, parse_tool_paths,
    run_tests, start_suite, write_big_file)


PATHS = None
SESSION = None
TOOLS = None

UTF8_BOM = b"\xef\xbb\xbf"
RESULT_LINE = re.compile(r'Result: exit=(\d+) name=(\w+) restart=(?:yes|no) cause="(.*)"$')
LOG_TEXT = re.compile(r"^\d\d:\d\d:\d\d\.\d{3}  \[\d+\] (.*)$")

# Last-write times in 100 ns steps, the resolution Windows keeps.
PACK_TIME = 1_600_000_000_123_456_700
HOUR = 3600 * 10**9
# A file time (100 ns steps since 1601) of a moment in Unix nanoseconds.
EPOCH_AS_FILE_TIME = 116444736000000000


def file_time(unix_ns):
    return unix_ns // 100 + EPOCH_AS_FILE_TIME


def unix_ns_of_year(year):
    return int(time.mktime((year, 6, 1, 12, 0, 0, 0, 0, -1))) * 10**9


VICTIM = b"someone else's file, to stay as it is\n"


def setUpModule():
    global PATHS, SESSION, TOOLS
    PATHS, SESSION, TOOLS = start_suite(PATHS, PlantedTest)


def tearDownModule():
    close_session(SESSION)


class Case(CaseFolder):
    """A package of one program, a host folder (with Prop) registered for
    both programs, a victim file beside them, and a log."""

    def __init__(self, prefix, name, program, host_name="host"):
        super().__init__(prefix, TOOLS, name, program, os.path.basename(program))
        self.host = os.path.join(self.root, host_name)
        self.prop = os.path.join(self.host, "Prop")
        os.makedirs(self.prop)
        self.elsewhere = os.path.join(self.root, "elsewhere")
        os.makedirs(self.elsewhere)
        self.victim = os.path.join(self.elsewhere, "victim.txt")
        with open(self.victim, "wb") as f:
            f.write(VICTIM)
        self.log = os.path.join(self.root, "run.log")
        self.register({
            "InstallLocation": self.win(self.host) + "\\",
            "InstallPath0": self.win(self.host) + "\\",
            "InstallFeature": "Full", "DisplayVersion": "3.5.0"})

    def plant(self, path, kind):
        """Puts at path: a symbolic or hard link to the victim, a link to
        nothing, or a folder."""
        if kind == "symbolic link":
            os.symlink(os.path.relpath(self.victim, os.path.dirname(path)), path)
        elif kind == "hard link":
            os.link(self.victim, path)
        elif kind == "link to nothing":
            os.symlink(os.path.join(self.elsewhere, "nothing.txt"), path)
        elif kind == "folder":
            os.makedirs(path)
        else:
            raise ValueError(kind)

    def assertPlantedStays(self, test, path, kind):
        if kind == "folder":
            test.assertTrue(os.path.isdir(path) and not os.path.islink(path), path)
        elif kind == "hard link":
            test.assertTrue(os.path.isfile(path) and os.path.samefile(path, self.victim), path)
        else:
            test.assertTrue(os.path.islink(path), path)
        with open(self.victim, "rb") as f:
            test.assertEqual(VICTIM, f.read(), "the victim is untouched")
        test.assertFalse(os.path.exists(os.path.join(self.elsewhere, "nothing.txt")),
                         "nothing is made where a link to nothing leads")

    def run_logged(self, *args):
        if os.path.exists(self.log):
            os.remove(self.log)
        report = self.run("/qn", "/log=" + self.win(self.log), *args)
        return report, self.log_lines()

    def log_lines(self):
        with open(self.log, "rb") as f:
            data = f.read()
        assert data.startswith(UTF8_BOM)
        lines = []
        for line in data[len(UTF8_BOM):].decode("utf-8").splitlines():
            match = LOG_TEXT.match(line)
            lines.append(match.group(1) if match else line)
        return lines


class AmbrelCase(Case):
    def __init__(self, prefix, name, host_name="host"):
        super().__init__(prefix, name, PATHS.ambrel, host_name)
        self.write_settings("Ambrel.ini", {
            "LocaleID": "", "ProductGUID": self.guid, "TargetFeature": "Full",
            "TargetVersion_Min": "3.0.0", "TargetVersion_Max": "4.0.0"})
        self.source = os.path.join(self.pkg, "drv.sys")
        with open(self.source, "wb") as f:
            f.write(b"driver v1")
        os.utime(self.source, ns=(PACK_TIME, PACK_TIME))

    def assertDeployed(self, test, name):
        path = os.path.join(self.prop, name)
        with open(path, "rb") as f:
            test.assertEqual(b"driver v1", f.read())
        test.assertEqual(1, os.stat(path).st_nlink, "the driver shares its data with nothing")


class CorvennaCase(Case):
    def __init__(self, prefix, name, host_name="host"):
        super().__init__(prefix, name, PATHS.corvenna, host_name)
        self.write_settings("Tessaly.ini",
                            {"ProductGUID": self.guid, "Nordane_Option": "", "AddVEK": "0"})
        TOOLS.add_recorder(self.prefix, self.host, "Nordane.exe")
        self.src = os.path.join(self.pkg, "SRC")
        write_tree(self.src, {"a.mdl": (b"pack a", PACK_TIME),
                              "sub/b.mdl": (b"pack b", PACK_TIME)})
        self.marker = os.path.join(self.host, "Corvenna.copying")


class PlantedTest(PrefixTest):
    host_name = "host"
    def assertResult(self, report, lines, exit_code, *cause_parts):
        self.assertFalse(report.timed_out, report.raw)
        self.assertEqual(exit_code, report.exit_code, "\n".join(lines))
        match = RESULT_LINE.match(lines[-1])
        self.assertIsNotNone(match, "the result line comes last: " + lines[-1])
        for part in cause_parts:
            self.assertIn(part, match.group(3))
        return match.group(3)


class AmbrelPlantedTest(PlantedTest):
    def case(self):
        return AmbrelCase(self.prefix, self.case_name(), self.host_name)

    def test_lock_taken_by_a_link_or_folder(self):
        # Measured: a lock that links to another file deletes that file.
        for kind in ("symbolic link", "hard link", "link to nothing", "folder"):
            with self.subTest(kind):
                case = self.case()
                lock = os.path.join(case.prop, "drv.lck")
                case.plant(lock, kind)
                report, lines = case.run_logged()
                self.assertResult(report, lines, 3, "drv.lck", "not a plain file")
                case.assertPlantedStays(self, lock, kind)
                self.assertEqual(["drv.lck"], os.listdir(case.prop), "no driver copy is made")

    def test_temporary_name_taken_by_a_link_or_folder(self):
        # Measured: the driver was written through the link (a hard link
        # then shared drv_1.sys's data with the other file); a folder made
        # every run end with 3.
        for kind in ("symbolic link", "hard link", "link to nothing", "folder"):
            with self.subTest(kind):
                case = self.case()
                temporary = os.path.join(case.prop, "drv_1.tmp")
                case.plant(temporary, kind)
                report, lines = case.run_logged()
                self.assertResult(report, lines, 0)
                case.assertPlantedStays(self, temporary, kind)
                case.assertDeployed(self, "drv_2.sys")
                self.assertEqual(["drv_1.tmp", "drv_2.sys"], sorted(os.listdir(case.prop)))
                # The next run finds its copy and leaves the planted name alone.
                report, lines = case.run_logged()
                self.assertResult(report, lines, 0)
                self.assertEqual(["drv_1.tmp", "drv_2.sys"], sorted(os.listdir(case.prop)))

    def test_stale_temporary_files_go(self):
        # Measured: a temporary file of another number that a killed run
        # left stayed for good.
        case = self.case()
        for name in ("drv_1.tmp", "drv_7.tmp", "DRV_12.TMP"):
            with open(os.path.join(case.prop, name), "wb") as f:
                f.write(b"cut")
        others = {"drv_x.tmp": b"not ours", "drv_7.tmp.bak": b"not ours"}
        for name, content in others.items():
            with open(os.path.join(case.prop, name), "wb") as f:
                f.write(content)
        report, lines = case.run_logged()
        self.assertResult(report, lines, 0)
        self.assertEqual(sorted(["drv_1.sys"] + list(others)), sorted(os.listdir(case.prop)))
        case.assertDeployed(self, "drv_1.sys")

    def test_prop_as_a_link(self):
        # Measured: the driver landed in the folder the link leads to.
        case = self.case()
        os.rmdir(case.prop)
        os.symlink(case.elsewhere, case.prop)
        report, lines = case.run_logged()
        self.assertResult(report, lines, 3, "Prop", "link")
        self.assertEqual(["victim.txt"], os.listdir(case.elsewhere))
        case.assertPlantedStays(self, case.prop, "symbolic link")


    def test_deployed_name_taken_by_a_link_to_the_same_bytes(self):
        # Measured: a drv_1.sys link to an outside file with the driver's
        # bytes counted as the deployed driver.
        for kind in ("symbolic link", "hard link"):
            with self.subTest(kind):
                case = self.case()
                with open(case.victim, "wb") as f:
                    f.write(b"driver v1")
                os.utime(case.victim, ns=(PACK_TIME, PACK_TIME))
                first = os.path.join(case.prop, "drv_1.sys")
                case.plant(first, kind)
                report, lines = case.run_logged()
                self.assertResult(report, lines, 0)
                case.assertDeployed(self, "drv_2.sys")
                with open(case.victim, "rb") as f:
                    self.assertEqual(b"driver v1", f.read())
                self.assertEqual(["drv_1.sys", "drv_2.sys"], sorted(os.listdir(case.prop)))

    def test_install_folder_as_a_link(self):
        # Measured: Ambrel deployed through it with exit 0; Corvenna refuses.
        case = self.case()
        real = os.path.join(case.root, "real-host")
        os.rename(case.host, real)
        os.symlink(real, case.host)
        report, lines = case.run_logged()
        self.assertResult(report, lines, 3, "link")
        self.assertEqual([], os.listdir(os.path.join(real, "Prop")))

    def test_plain_lock_left_over_in_other_letter_case(self):
        # A final path compared with letter case would call it a link.
        case = self.case()
        with open(os.path.join(case.prop, "DRV.LCK"), "wb"):
            pass
        report, lines = case.run_logged()
        self.assertResult(report, lines, 0)
        self.assertEqual(["drv_1.sys"], os.listdir(case.prop))
        case.assertDeployed(self, "drv_1.sys")

    def test_log_file_that_is_a_link(self):
        # Measured: the log was appended to the file the link leads to.
        for kind in ("symbolic link", "hard link", "link to nothing"):
            with self.subTest(kind):
                case = self.case()
                case.plant(case.log, kind)
                report = case.run("/qn", "/log=" + case.win(case.log))
                self.assertEqual(0, report.exit_code, report.raw)
                case.assertPlantedStays(self, case.log, kind)
                self.assertEqual(["drv_1.sys"], os.listdir(case.prop), "the run goes on")

    def test_command_longer_than_the_shell_takes(self):
        # Measured: 1,000 bytes crashed Ambrel inside the shell's start of the
        # command, 950 ended with 3.
        for length in (950, 1000, 1023):
            with self.subTest(length):
                case = self.case()
                case.write_settings("Ambrel.ini", {
                    "LocaleID": "", "ProductGUID": case.guid, "TargetFeature": "Full",
                    "TargetVersion_Min": "3.0.0", "TargetVersion_Max": "4.0.0",
                    "ExcecuteFile01": "a" * length})
                report, lines = case.run_logged()
                cause = self.assertResult(report, lines, 3, "ExcecuteFile01")
                if length >= 1000:
                    self.assertRegex(cause, r"\d+ bytes")


class CorvennaPlantedTest(PlantedTest):
    def case(self):
        return CorvennaCase(self.prefix, self.case_name(), self.host_name)

    def test_marker_taken_by_a_link_or_folder(self):
        # Measured: a marker that links to another file deletes that file; a
        # folder turned the repair off.
        for kind in ("symbolic link", "hard link", "link to nothing", "folder"):
            with self.subTest(kind):
                case = self.case()
                case.plant(case.marker, kind)
                report, lines = case.run_logged()
                self.assertResult(report, lines, 4, "Corvenna.copying", "not a plain file")
                case.assertPlantedStays(self, case.marker, kind)
                self.assertFalse(os.path.exists(os.path.join(case.host, "a.mdl")),
                                 "nothing is copied")

    def test_install_sub_folder_as_a_link(self):
        # Measured: the pack's files were written into the other folder.
        case = self.case()
        os.symlink(case.elsewhere, os.path.join(case.host, "sub"))
        report, lines = case.run_logged()
        self.assertResult(report, lines, 4, "sub", "link")
        self.assertEqual(["victim.txt"], os.listdir(case.elsewhere))
        with open(os.path.join(case.host, "a.mdl"), "rb") as f:
            self.assertEqual(b"pack a", f.read(), "the rest is copied")
        self.assertFalse(os.path.exists(case.marker))

    def test_install_folder_as_a_link(self):
        case = self.case()
        real = os.path.join(case.root, "real-host")
        os.rename(case.host, real)
        os.symlink(real, case.host)
        report, lines = case.run_logged()
        self.assertResult(report, lines, 4, "link")
        self.assertEqual(["Nordane.cfg", "Nordane.exe", "Prop"], sorted(os.listdir(real)))

    def test_marker_of_no_time_or_a_later_one(self):
        # Measured: a marker dated 2001 made the next run overwrite every
        # newer installed file; one whose time is later than now is no
        # start of a copy either. Such a marker is removed, also a read-only
        # one, and the copy runs as if none had been cut.
        year_2001 = str(file_time(unix_ns_of_year(2001)))
        year_2100 = str(file_time(unix_ns_of_year(2100)))
        for name, content, mtime_year, read_only in [
            ("dated 2001", b"", 2001, False),
            ("dated 2100", b"", 2100, False),
            ("read-only", b"", 2001, True),
            ("a later time in it", year_2100.encode(), 2001, False),
            ("not a time", b"x" + year_2001.encode(), 2001, False),
        ]:
            with self.subTest(name):
                case = self.case()
                # Changed after the time the marker holds: a marker trusted
                # would have them copied over as what a cut copy left.
                changed = unix_ns_of_year(2101)
                newer = {"a.mdl": (b"mine a", changed), "sub/b.mdl": (b"mine b", changed)}
                write_tree(case.host, newer)
                with open(case.marker, "wb") as f:
                    f.write(content)
                stamp = unix_ns_of_year(mtime_year)
                os.utime(case.marker, ns=(stamp, stamp))
                if read_only:
                    os.chmod(case.marker, 0o444)
                report, lines = case.run_logged()
                self.assertResult(report, lines, 0)
                self.assertTrue(any("holds no valid start time" in line or
                                    "later than now" in line for line in lines), lines)
                self.assertEqual({"a.mdl": b"mine a", "sub/b.mdl": b"mine b"},
                                 {k: v for k, v in read_tree(case.host).items()
                                  if k in ("a.mdl", "sub/b.mdl")},
                                 "the newer installed files stay")
                self.assertFalse(os.path.lexists(case.marker), "the marker is removed")

    def test_planted_in_the_install_folder(self):
        # Measured: each of these deleted, moved or wrote files outside the
        # install folder, mostly with exit 0.
        for name, plant, switches, exit_code, cause in CORVENNA_PLANTED:
            with self.subTest(name):
                case = self.case()
                plant(case)
                outside = snapshot(case.elsewhere)
                report, lines = case.run_logged(*switches)
                self.assertResult(report, lines, exit_code, *cause)
                self.assertEqual(outside, snapshot(case.elsewhere), "nothing outside changes")

    def test_planted_restart_copy_is_not_written_through(self):
        # Measured: the victim ended up holding the pack's bytes, exit 3010.
        case = self.case()
        installed = os.path.join(case.host, "a.mdl")
        write_tree(case.host, {"a.mdl": (b"old a", PACK_TIME - HOUR)})
        case.plant(installed + ".Corvenna-restart", "symbolic link")
        outside = snapshot(case.elsewhere)
        with FileLock(self.prefix, PATHS.filelock, installed, os.path.join(case.root, "held"),
                      share_read=True):
            report, lines = case.run_logged("/replaceatrestart")
        self.assertResult(report, lines, 4, "a.mdl.Corvenna-restart", "not a plain file")
        self.assertEqual(outside, snapshot(case.elsewhere))
        case.assertPlantedStays(self, installed + ".Corvenna-restart", "symbolic link")

    def test_transacted_over_a_folder_of_the_pack_file_name_loses_nothing(self):
        # Measured: /transacted moved the folder aside and deleted it.
        for switches in ((), ("/transacted",)):
            with self.subTest(switches):
                case = self.case()
                write_tree(case.src, {"Prop": (b"a file", PACK_TIME)})
                write_tree(case.prop, {"drv_1.sys": (b"driver", PACK_TIME)})
                before = snapshot(case.prop)
                report, lines = case.run_logged(*switches)
                self.assertResult(report, lines, 4, "Prop")
                self.assertEqual(before, snapshot(case.prop))

    def test_pack_folder_name_ending_in_a_dot_or_blank_fails_the_copy(self):
        # Measured: "Nothing to copy", exit 0, x.txt never installed.
        for name in ("data.", "data "):
            with self.subTest(name):
                case = self.case()
                write_tree(case.src, {name + "/x.txt": (b"x", PACK_TIME)})
                report, lines = case.run_logged()
                self.assertResult(report, lines, 4, name)
                self.assertFalse(os.path.exists(os.path.join(case.host, "data")))

    def test_read_only_pack_file_stays_read_only_over_an_older_one(self):
        # Measured: a plain run's replace lost the read-only attribute.
        for switches in ((), ("/transacted",)):
            with self.subTest(switches):
                case = self.case()
                write_tree(case.host, {"a.mdl": (b"old", PACK_TIME - HOUR)})
                os.chmod(os.path.join(case.host, "a.mdl"), 0o444)
                os.chmod(os.path.join(case.src, "a.mdl"), 0o444)
                report, lines = case.run_logged(*switches)
                self.assertResult(report, lines, 0)
                installed = os.path.join(case.host, "a.mdl")
                with open(installed, "rb") as f:
                    self.assertEqual(b"pack a", f.read())
                self.assertEqual(0, os.stat(installed).st_mode & 0o222, "read-only")

    def test_killed_copy_repaired_whatever_the_marker_file_time(self):
        # Measured: with the marker's file time in 2100, a file cut by a kill
        # was kept. The start the marker holds in its bytes is what counts.
        case = self.case()
        size = 96 << 20
        big = os.path.join(case.src, "big.dat")
        write_big_file(big, size, seed=2)
        os.utime(big, ns=(PACK_TIME, PACK_TIME))
        installed = os.path.join(case.host, "big.dat")
        proc = self.prefix.start([case.program()], cwd=case.start)
        self.assertTrue(kill_when(proc, lambda: size // 3 <= (file_size(installed) or 0) < size),
                        "it ended first")
        self.assertTrue(os.path.exists(case.marker))
        stamp = unix_ns_of_year(2100)
        os.utime(case.marker, ns=(stamp, stamp))
        report, lines = case.run_logged()
        self.assertResult(report, lines, 0)
        self.assertTrue(read_tree(case.src) == read_tree(case.host),
                        "the install is the pack, byte for byte, and no marker stays")


def snapshot(folder):
    """Every name below the folder with its bytes, time and mode: what a
    case checks is the same after the run."""
    found = {}
    for base, folders, names in os.walk(folder):
        for name in folders + names:
            path = os.path.join(base, name)
            st = os.lstat(path)
            data = b""
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    data = f.read()
            found[os.path.relpath(path, folder)] = (data, st.st_mtime_ns, st.st_mode)
    return found


def cut_copy_marker(case):
    """The marker a killed copy leaves, holding its start: the next run
    looks for the undo folder."""
    with open(case.marker, "wb") as f:
        f.write(str(file_time(unix_ns_of_year(2020))).encode())


def undo_folder(case, journal=None):
    undo = os.path.join(case.host, "Corvenna.undo")
    os.makedirs(os.path.join(undo, "files"), exist_ok=True)
    if journal is not None:
        with open(os.path.join(undo, "created"), "wb") as f:
            f.write(journal)
    return undo


def linked_undo_folder(case):
    os.symlink(case.elsewhere, os.path.join(case.host, "Corvenna.undo"))
    cut_copy_marker(case)


def linked_aside_folder(case):
    undo = os.path.join(case.host, "Corvenna.undo")
    os.makedirs(undo)
    os.symlink(case.elsewhere, os.path.join(undo, "files"))


def journal_naming_outside(line):
    def plant(case):
        os.makedirs(os.path.join(case.elsewhere, "empty"))
        undo_folder(case, line + b"\r\n")
        cut_copy_marker(case)
    return plant


def going_back_through_a_linked_folder(case):
    # The admin's folder, which host\sub now leads to.
    with open(os.path.join(case.elsewhere, "keep1.dll"), "wb") as f:
        f.write(b"admin's keep1")
    undo = undo_folder(case, b"")
    write_tree(os.path.join(undo, "files"), {"sub/keep1.dll": (b"attacker's", PACK_TIME),
                                             "sub/new.dll": (b"attacker's", PACK_TIME)})
    os.symlink(case.elsewhere, os.path.join(case.host, "sub"))
    cut_copy_marker(case)


def best_fit_name_in_the_undo(case):
    # Read with best fit, the name is ..\elsewhere\victim.txt.
    name = ("\u00a5".join(["..", "elsewhere", "victim.txt"]) if case.prefix.language == "ja"
            else "\uff3c".join(["\uff0e\uff0e", "elsewhere", "victim.txt"]))
    undo = undo_folder(case, b"")
    with open(os.path.join(undo, "files", name), "wb") as f:
        f.write(b"attacker's")
    cut_copy_marker(case)


def installed_link(rel, kind):
    def plant(case):
        os.utime(case.victim, ns=(PACK_TIME - HOUR, PACK_TIME - HOUR))  # older: copied over
        path = os.path.join(case.host, *rel.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        case.plant(path, kind)
    return plant


# Objects planted in the install folder, as an attacker who may write there
# plants them: (name, plant, switches, exit code, parts of the cause). Nothing
# outside the install folder changes.
CORVENNA_PLANTED = [
    ("undo folder a link", linked_undo_folder, (), 4, ("Corvenna.undo", "link")),
    ("files of the undo a link", linked_aside_folder, ("/transacted",), 4,
     ("Corvenna.undo\\files", "link")),
    ("journal naming a file outside", journal_naming_outside(b"F ..\\elsewhere\\victim.txt"),
     (), 4, ("created", "no run of ours")),
    ("journal naming a folder outside", journal_naming_outside(b"D ..\\elsewhere\\empty"),
     ("/transacted",), 4, ("created", "no run of ours")),
    ("moved aside into a folder that is a link", going_back_through_a_linked_folder, (), 4,
     ("sub", "link")),
    ("best-fit name in the undo", best_fit_name_in_the_undo, (), 4,
     ("Corvenna.undo\\files", "no run of ours")),
] + [
    ("installed %s %s%s" % (rel, kind, (" " + switch) if switch else ""),
     installed_link(rel, kind), (switch,) if switch else (), 4, (rel.split("/")[-1], "not a plain file"))
    for rel, kind in (("a.mdl", "symbolic link"), ("sub/b.mdl", "hard link"))
    for switch in ("", "/transacted", "/replaceatrestart")
]


# Shift_JIS names whose trail bytes are backslashes (表 0x95 0x5C, ソ 0x83 0x5C):
# the final path of a plain file is told from a link's all the same.
class JapaneseAmbrelPlantedTest(AmbrelPlantedTest):
    language = "ja"
    host_name = "\u8868\u30bd"


class JapaneseCorvennaPlantedTest(CorvennaPlantedTest):
    language = "ja"
    host_name = "\u8868\u30bd"


class WaitTest(PlantedTest):
    """A lock or marker that another process holds: the wait ends."""

    def held(self, case, path):
        with open(path, "wb"):
            pass
        return FileLock(self.prefix, PATHS.filelock, path, os.path.join(case.root, "held"))

    def assertWaitLogged(self, lines, name, seconds):
        began = [l for l in lines if "holds" in l and name in l and "waiting for it" in l]
        ended = [l for l in lines if l.startswith("Waited ") and name in l]
        self.assertEqual(1, len(began), lines)
        self.assertIn("at most %d seconds" % seconds, began[0])
        self.assertEqual(1, len(ended), lines)

    def test_ambrel_gives_up(self):
        case = AmbrelCase(self.prefix, self.case_name())
        lock = os.path.join(case.prop, "drv.lck")
        with self.held(case, lock):
            started = time.monotonic()
            report, lines = case.run_logged("/lockwait=2")
            took = time.monotonic() - started
        cause = self.assertResult(report, lines, 3, "drv.lck", "waited")
        self.assertRegex(cause, r"2\.\d seconds")
        self.assertLess(took, 30)
        self.assertWaitLogged(lines, "drv.lck", 2)
        self.assertEqual(["drv.lck"], os.listdir(case.prop))

    def test_corvenna_gives_up(self):
        case = CorvennaCase(self.prefix, self.case_name())
        with self.held(case, case.marker):
            report, lines = case.run_logged("/lockwait=1")
        cause = self.assertResult(report, lines, 4, "Corvenna.copying", "waited")
        self.assertRegex(cause, r"1\.\d seconds")
        self.assertWaitLogged(lines, "Corvenna.copying", 1)
        self.assertFalse(os.path.exists(os.path.join(case.host, "a.mdl")))

    def test_driver_held_by_its_host_is_not_deployed_again(self):
        # Measured: with drv_1.sys held open without sharing, as a running
        # host holds its driver, each rerun added drv_2.sys, drv_3.sys, ...
        case = AmbrelCase(self.prefix, self.case_name())
        report, lines = case.run_logged()
        self.assertResult(report, lines, 0)
        driver = os.path.join(case.prop, "drv_1.sys")
        with FileLock(self.prefix, PATHS.filelock, driver, os.path.join(case.root, "held")):
            report, lines = case.run_logged()
        self.assertResult(report, lines, 0)
        self.assertIn('"%s" holds the same driver file: nothing to copy' % case.win(driver), lines)
        self.assertEqual(["drv_1.sys"], os.listdir(case.prop))

    def test_eight_ambrel_runs_at_once_deploy_one_whole_driver(self):
        # The lock is deleted through its own handle now: runs at once still
        # take turns, and none is left waiting.
        for round_ in range(2):
            with self.subTest(round_):
                case = AmbrelCase(self.prefix, self.case_name())
                write_big_file(case.source, 16 << 20, seed=round_)
                os.utime(case.source, ns=(PACK_TIME, PACK_TIME))
                runs = [self.prefix.start([case.program(), "/q"], cwd=case.start)
                        for _ in range(8)]
                self.assertEqual([0] * 8, [proc.wait(timeout=180) for proc in runs])
                self.assertEqual(["drv_1.sys"], os.listdir(case.prop))
                with open(case.source, "rb") as a, \
                        open(os.path.join(case.prop, "drv_1.sys"), "rb") as b:
                    self.assertTrue(a.read() == b.read())

    def test_eight_corvenna_runs_at_once(self):
        case = CorvennaCase(self.prefix, self.case_name())
        write_tree(case.src, {"z/%03d.txt" % i: (b"small %d" % i, PACK_TIME) for i in range(300)})
        runs = [self.prefix.start([case.program()], cwd=case.start) for _ in range(8)]
        self.assertEqual([0] * 8, [proc.wait(timeout=180) for proc in runs])
        self.assertTrue(read_tree(case.src) == read_tree(case.host))

    def test_malformed_wait_is_ignored(self):
        for value in ("-1", "86401", "2s", ""):
            with self.subTest(value):
                case = AmbrelCase(self.prefix, self.case_name())
                report, lines = case.run_logged("/lockwait=" + value)
                self.assertResult(report, lines, 0)
                self.assertIn('Ignored "/lockwait=%s": N is a decimal number of seconds from 0 '
                              'to 86400' % value, lines)


if __name__ == "__main__":
    PATHS, rest = parse_tool_paths()
    run_tests(__name__, rest)
