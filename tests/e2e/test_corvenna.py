"""Corvenna.exe end to end under Wine: locale check, host lookup, the model
data copy, the updater start and the Vek key.

    python3 test_corvenna.py --corvenna Corvenna.exe --boxwatch boxwatch.exe \
        --recorder recorder.exe --key-access-probe key_access_probe.exe \
        --filelock filelock.exe [unittest options]

Each case gets its own pack, install and start folders and its own product
code; the prefixes (one per language) are shared by the whole run.
"""

import os
import shutil
import unittest

from harness import (
    write_tree, read_tree,
    CORVENNA_STRINGS, CORVENNA_TEXTS, CaseFolder, FileLock, PrefixTest, close_session, file_size,
    kill_when, new_guid, parse_tool_paths, run_tests, start_suite, write_big_file, write_ini)


MANUAL = r"SOFTWARE\Velmora\Tarnwick\Manual"
DEFAULT_GUID = "{5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E}"

LOCALE_REJECTED = CORVENNA_TEXTS["LocaleRejectedText"]
COPY_FAILED = CORVENNA_TEXTS["CopyFailedText"]
UPDATER_FAILED = CORVENNA_TEXTS["UpdaterFailedText"]
NO_WORK_DIRECTORY = CORVENNA_TEXTS["NoWorkDirectoryText"].encode()
# String 104, the only message that follows the system's language.
HOST_MISSING = dict(zip(("en", "ja"), CORVENNA_STRINGS[104]))

# Last-write times in 100 ns steps, the resolution Windows keeps.
PACK_TIME = 1_600_000_000_123_456_700
HOUR = 3600 * 10**9

PATHS = None
SESSION = None
TOOLS = None


def setUpModule():
    global PATHS, SESSION, TOOLS
    PATHS, SESSION, TOOLS = start_suite(PATHS, CorvennaTest)


def tearDownModule():
    close_session(SESSION)


def folders(base):
    return sorted(os.path.relpath(d, base).replace(os.sep, "/")
                  for d, _, _ in os.walk(base) if d != base)


class Pack(CaseFolder):
    """A distribution folder with Corvenna and its SRC tree, an install
    folder registered under its own product code, and a start folder apart
    from both."""

    def __init__(self, prefix, name, pkg_name="pkg", host_name="host", host=None,
                 registered=True):
        super().__init__(prefix, TOOLS, name, PATHS.corvenna, "Corvenna.exe", pkg_name)
        self.src = os.path.join(self.pkg, "SRC")
        self.host = host or os.path.join(self.root, host_name)
        for folder in (self.src, self.host):
            os.makedirs(folder, exist_ok=True)
        if registered:
            self.register({"InstallPath0": self.win(self.host) + "\\"})

    def settings(self, **keys):
        """Writes Tessaly.ini with this pack's product code; a key given as
        None is left out."""
        product = {"ProductGUID": self.guid, "Nordane_Option": "", "AddVEK": "0"}
        product.update(keys)
        self.write_settings("Tessaly.ini", product)

    def updater(self):
        return TOOLS.add_recorder(self.prefix, self.host, "Nordane.exe")

    def updater_command(self, option):
        return b'"%s" %s' % (self.prefix.encode(self.win(self.host) + "\\Nordane.exe"),
                             self.prefix.encode(option))

    def vek_key(self, guid=None):
        return "HKLM\\%s\\%s\\Vek" % (MANUAL, guid or self.guid)

    def has_key(self, key):
        return self.prefix.run(["reg", "query", key], cwd=self.prefix.drive_c) == 0


class CorvennaTest(PrefixTest):
    def pack(self, **kw):
        return Pack(self.prefix, self.case_name(), **kw)

    def assertOutcome(self, report, messages, exit_code):
        """messages: the texts of the expected boxes, in order."""
        self.assertFalse(report.timed_out, report.raw)
        self.assertEqual([self.prefix.encode(m) for m in messages],
                         [box.text for box in report.boxes], report.raw)
        for box in report.boxes:
            self.assertEqual((b"Corvenna", "warning"), (box.caption, box.icon), report.raw)
        self.assertEqual(exit_code, report.exit_code, report.raw)


class CopyTest(CorvennaTest):
    def test_full_run(self):
        # A blank in the install path: the updater's path must be quoted.
        pack = self.pack(host_name="Tarnwick 3")
        pack.settings(Nordane_Option="/lang ja /silent", AddVEK="1")
        write_tree(pack.src, {
            "readme.txt": (b"pack readme", PACK_TIME),
            "models/newer.mdl": (b"pack newer", PACK_TIME),
            "models/older.mdl": (b"pack older", PACK_TIME),
            "models/same.mdl": (b"pack same", PACK_TIME),
            "models/fonts/ja.fnt": (b"pack font", PACK_TIME),
            "help/ja/index.htm": (b"pack help", PACK_TIME),
        })
        write_tree(pack.host, {
            "host.dat": (b"host's own", PACK_TIME),
            "models/newer.mdl": (b"installed newer", PACK_TIME + HOUR),
            "models/older.mdl": (b"installed older", PACK_TIME - HOUR),
            "models/same.mdl": (b"installed same", PACK_TIME),
        })
        nordane = pack.updater()

        self.assertOutcome(pack.run(), [], 0)

        # Equal times count as not newer, so "same" is copied again.
        self.assertEqual({
            "host.dat": b"host's own",
            "readme.txt": b"pack readme",
            "models/newer.mdl": b"installed newer",
            "models/older.mdl": b"pack older",
            "models/same.mdl": b"pack same",
            "models/fonts/ja.fnt": b"pack font",
            "help/ja/index.htm": b"pack help",
        }, read_tree(pack.host))
        self.assertEqual(["help", "help/ja", "models", "models/fonts"], folders(pack.host))
        for rel, mtime in [("models/newer.mdl", PACK_TIME + HOUR),
                           ("models/older.mdl", PACK_TIME), ("models/fonts/ja.fnt", PACK_TIME)]:
            self.assertEqual(mtime, os.stat(os.path.join(pack.host, rel)).st_mtime_ns, rel)

        # The updater inherits the folder Corvenna was started in.
        [run] = nordane.runs()
        self.assertEqual(pack.updater_command("/lang ja /silent"), run.command_line)
        self.assertEqual(self.prefix.encode(pack.win(pack.start)), run.cwd)
        self.assertTrue(pack.has_key(pack.vek_key()))

    def test_copy_failures(self):
        # The copy stops the run: no updater, no key even when asked for.
        for what, src, installed, code in [
            # "models" exists as a file: the folder is taken as there, and
            # copying into it fails.
            ("folder is a file", {"models/a.mdl": b"a"}, {"models": b"file"}, 4),
            ("sub-folder below a file", {"models/sub/a.mdl": b"a"}, {"models": b"file"}, 3),
        ]:
            with self.subTest(what):
                pack = self.pack()
                pack.settings(AddVEK="1")
                write_tree(pack.src, {k: (v, PACK_TIME) for k, v in src.items()})
                write_tree(pack.host, {k: (v, PACK_TIME) for k, v in installed.items()})
                nordane = pack.updater()
                self.assertOutcome(pack.run(), [COPY_FAILED], code)
                self.assertEqual(installed, read_tree(pack.host))
                self.assertEqual([], nordane.runs())
                self.assertFalse(pack.has_key(pack.vek_key()))

    def test_destination_path_too_long(self):
        # The pack path is short, the install path long: a sub-folder of
        # SRC would end past 260 characters, which the ANSI calls refuse.
        # Its entry stops the listing of SRC: "a.txt" before it is copied,
        # "z.txt" after it is not.
        root = self.prefix.unix_path(r"C:\e2e\long")
        base = self.prefix.win_path(root) + "\\"
        host = os.path.join(root, "h" * (240 - len(base) - 1))
        pack = self.pack(host=host)
        self.assertEqual(240, len(pack.win(host) + "\\"))
        pack.settings(AddVEK="1")
        folder = "b" + "x" * 29
        write_tree(pack.src, {"a.txt": (b"a", PACK_TIME), folder + "/c.txt": (b"c", PACK_TIME),
                              "z.txt": (b"z", PACK_TIME)})
        self.assertLess(len(pack.win(os.path.join(pack.src, folder, "c.txt"))), 260)
        nordane = pack.updater()

        self.assertOutcome(pack.run(), [COPY_FAILED], 3)
        self.assertEqual({"a.txt": b"a"}, read_tree(pack.host))
        self.assertEqual([], folders(pack.host))
        self.assertEqual([], nordane.runs())

    def test_locked_files(self):
        # A file held open without sharing by another process cannot be
        # opened. An installed one counts as missing, so the copy is tried
        # and fails; the listing of that folder stops there (b.mdl is not
        # reached). The pack file's time comes from its listing, so a locked
        # pack file over a newer installed copy is left alone like any other.
        newer = {"a.mdl": (b"installed", PACK_TIME + HOUR)}
        for what, locked_in, installed, code, expected in [
            ("installed file", "host", newer, 4, {"a.mdl": b"installed"}),
            ("pack file, nothing installed", "pack", {}, 4, {}),
            ("pack file over a newer installed one", "pack", newer, 0,
             {"a.mdl": b"installed", "b.mdl": b"pack b"}),
        ]:
            with self.subTest(what):
                pack = self.pack()
                pack.settings()
                write_tree(pack.src, {"a.mdl": (b"pack a", PACK_TIME),
                                      "b.mdl": (b"pack b", PACK_TIME)})
                write_tree(pack.host, installed)
                nordane = pack.updater()
                locked = os.path.join(pack.host if locked_in == "host" else pack.src, "a.mdl")
                held = os.path.join(pack.root, "held")
                with FileLock(self.prefix, PATHS.filelock, locked, held):
                    report = pack.run()
                self.assertOutcome(report, [COPY_FAILED] if code else [], code)
                self.assertEqual(expected, read_tree(pack.host))
                self.assertEqual(0 if code else 1, len(nordane.runs()))


class LookAlikeFolderTest(CorvennaTest):
    """Names the ANSI code page cannot hold: best fit would name the folder
    beside them, a decoy that holds a pack or an install folder of its own."""

    # (the real folder's name, the look-alike the system would hand back)
    names = [("\u0100pkg", "Apkg"), ("pk\uff47", "pkg"), ("x\u0141y", "xLy"),
             ("\u4e2d\u6587", None)]

    def test_program_folder(self):
        for name, look_alike in self.names:
            with self.subTest(name):
                pack = self.pack(pkg_name="unused")
                folder = os.path.join(pack.root, name)
                os.makedirs(folder)
                shutil.copyfile(PATHS.corvenna, os.path.join(folder, "Corvenna.exe"))
                if look_alike:
                    decoy = os.path.join(pack.root, look_alike)
                    os.makedirs(decoy)
                    write_ini(os.path.join(decoy, "Tessaly.ini"),
                              {"Product": {"ProductGUID": pack.guid,
                                           "Nordane_Option": "/decoy"}}, self.prefix.codepage)
                    write_tree(os.path.join(decoy, "SRC"), {"decoy.mdl": (b"decoy", PACK_TIME)})
                nordane = pack.updater()
                code, out = self.prefix.output([pack.win(os.path.join(folder, "Corvenna.exe"))],
                                               cwd=pack.start, timeout=60)
                self.assertEqual((6, NO_WORK_DIRECTORY), (code, out))
                self.assertEqual({}, read_tree(pack.host))
                self.assertEqual([], nordane.runs())

    def test_install_folder(self):
        for name, look_alike in self.names:
            with self.subTest(name):
                pack = self.pack(pkg_name="pack", host_name=name)
                pack.settings(AddVEK="1")
                write_tree(pack.src, {"a.mdl": (b"pack a", PACK_TIME)})
                nordane = pack.updater()
                decoy = os.path.join(pack.root, look_alike or "unused")
                os.makedirs(decoy)
                decoy_nordane = TOOLS.add_recorder(self.prefix, decoy, "Nordane.exe")
                self.assertOutcome(pack.run(), [COPY_FAILED], 3)
                self.assertEqual({}, read_tree(pack.host))
                self.assertEqual({}, read_tree(decoy))
                self.assertEqual([], nordane.runs() + decoy_nordane.runs())
                self.assertFalse(pack.has_key(pack.vek_key()))


class JapaneseLookAlikeFolderTest(LookAlikeFolderTest):
    language = "ja"
    # Hangul has no form in cp932: it comes back as "?".
    names = [("\ud55c\uae00", None)]


class InterruptedCopyTest(CorvennaTest):
    """A run killed in the middle of the mirror (a deployment tool's time-out,
    a shutdown), then run again: the install ends whole."""

    size = 192 << 20
    small_files = 1500  # listed after the big file: the run goes on after its data

    def big_pack(self):
        pack = self.pack()
        pack.settings()
        pack.updater()
        write_tree(pack.src, {"a.mdl": (b"pack a", PACK_TIME)})
        write_tree(pack.src, {"z/%04d.txt" % i: (b"small %d" % i, PACK_TIME)
                              for i in range(self.small_files)})
        big = os.path.join(pack.src, "big.dat")
        write_big_file(big, self.size, seed=2)
        os.utime(big, ns=(PACK_TIME, PACK_TIME))
        # An older installed copy, to be replaced.
        installed = os.path.join(pack.host, "big.dat")
        write_big_file(installed, self.size // 2, seed=3)
        os.utime(installed, ns=(PACK_TIME - HOUR, PACK_TIME - HOUR))
        return pack

    def test_killed_and_run_again(self):
        installed = lambda pack: os.path.join(pack.host, "big.dat")
        # The copy over it writes the file anew: it carries the time of now
        # until the data is whole, then the pack's.
        rewriting = lambda pack: os.stat(installed(pack)).st_mtime_ns > PACK_TIME
        whole = lambda pack: (file_size(installed(pack)) == self.size and
                              os.stat(installed(pack)).st_mtime_ns == PACK_TIME)
        for point, reached in [
            ("as the data begins", rewriting),
            ("in the middle of the data",
             lambda pack: rewriting(pack) and self.size // 3 <= file_size(installed(pack))),
            ("after the data", whole),
        ]:
            with self.subTest(point):
                pack = self.big_pack()
                proc = self.prefix.start([pack.program()], cwd=pack.start)
                self.assertTrue(kill_when(proc, lambda: reached(pack)), "it ended first")
                self.assertTrue(os.path.exists(os.path.join(pack.host, "Corvenna.copying")))
                self.assertOutcome(pack.run(), [], 0)
                self.assertTrue(read_tree(pack.src) == read_tree(pack.host),
                                "the install is the pack, byte for byte, and no marker stays")

    def test_runs_at_once(self):
        pack = self.big_pack()
        runs = [self.prefix.start([pack.program()], cwd=pack.start) for _ in range(2)]
        self.assertEqual([0, 0], [proc.wait(timeout=300) for proc in runs])
        self.assertTrue(read_tree(pack.src) == read_tree(pack.host))


class LocaleTest(CorvennaTest):
    # The English prefix's system locale is 1033.
    def test_arguments(self):
        for args, registered, messages, code in [
            ([], True, [], 0),
            (["1033"], True, [], 0),
            (["1041", "1033"], True, [], 0),
            (["1041"], True, [LOCALE_REJECTED], 8),
            (["01033"], True, [LOCALE_REJECTED], 8),
            (["1033 "], True, [LOCALE_REJECTED], 8),
            # The missing host is reported too, and its code wins.
            (["1041"], False, [LOCALE_REJECTED, HOST_MISSING["en"]], 2),
        ]:
            with self.subTest(args=args, registered=registered):
                pack = self.pack(registered=registered)
                pack.settings(AddVEK="1")
                write_tree(pack.src, {"a.mdl": (b"a", PACK_TIME)})
                nordane = pack.updater()
                self.assertOutcome(pack.run(*args), messages, code)
                done = code == 0
                self.assertEqual({"a.mdl": b"a"} if done else {}, read_tree(pack.host))
                self.assertEqual(1 if done else 0, len(nordane.runs()))
                self.assertEqual(done, pack.has_key(pack.vek_key()))


class HostTest(CorvennaTest):
    def test_host_not_found(self):
        for what, values, guid in [
            ("no uninstall entry", None, None),
            ("empty InstallPath0", {"InstallPath0": ""}, None),
            ("InstallPath0 missing", {"InstallLocation": "C:\\"}, None),
            # An empty product code names the Uninstall key itself.
            ("empty product code", None, ""),
        ]:
            with self.subTest(what):
                pack = self.pack(registered=False)
                if values is not None:
                    pack.register(values)
                pack.settings(ProductGUID=pack.guid if guid is None else guid)
                write_tree(pack.src, {"a.mdl": (b"a", PACK_TIME)})
                nordane = pack.updater()
                self.assertOutcome(pack.run(), [HOST_MISSING["en"]], 2)
                self.assertEqual({}, read_tree(pack.host))
                self.assertEqual([], nordane.runs())


    def test_own_console_window_is_hidden(self):
        # Started with a console window of its own, as from a command window:
        # by the time its box is up, that window must be gone from the screen.
        pack = self.pack(registered=False)
        pack.settings()
        report = pack.run(new_console=True)
        self.assertOutcome(report, [HOST_MISSING["en"]], 2)
        self.assertEqual("hidden", report.console, report.raw)


class UpdaterTest(CorvennaTest):
    def test_updater_not_started(self):
        # The copy is done by then, and the key step still runs.
        for what, add_vek, separator, with_updater in [
            ("no Nordane.exe", "0", "\\", False),
            ("no Nordane.exe, AddVEK 1", "1", "\\", False),
            # The copy adds a separator of its own, the updater path does not.
            ("InstallPath0 without backslash", "0", "", True),
        ]:
            with self.subTest(what):
                pack = self.pack(registered=False)
                pack.register({"InstallPath0": pack.win(pack.host) + separator})
                pack.settings(AddVEK=add_vek, Nordane_Option="/silent")
                write_tree(pack.src, {"a.mdl": (b"a", PACK_TIME)})
                nordane = pack.updater() if with_updater else None
                self.assertOutcome(pack.run(), [UPDATER_FAILED], 6)
                self.assertEqual({"a.mdl": b"a"}, read_tree(pack.host))
                self.assertEqual(add_vek == "1", pack.has_key(pack.vek_key()))
                if nordane:
                    self.assertEqual([], nordane.runs())

    def test_settings(self):
        for what, keys, option, key_made in [
            # Without Tessaly.ini: the default product code, no option (the
            # command line still ends with its blank) and no key.
            ("no Tessaly.ini", None, "", False),
            ("option key missing, AddVEK padded", {"Nordane_Option": None, "AddVEK": " 1 "},
             "", True),
            ("option padded, AddVEK 11", {"Nordane_Option": "  /a  /b  ", "AddVEK": "11"},
             "/a  /b", False),
            ("AddVEK yes", {"AddVEK": "yes"}, "", False),
        ]:
            with self.subTest(what):
                pack = self.pack(registered=keys is not None)
                guid = pack.guid
                if keys is None:
                    guid = DEFAULT_GUID
                    pack.register({"InstallPath0": pack.win(pack.host) + "\\"}, guid=guid)
                else:
                    pack.settings(**keys)
                nordane = pack.updater()
                self.assertOutcome(pack.run(), [], 0)
                [run] = nordane.runs()
                self.assertEqual(pack.updater_command(option), run.command_line)
                self.assertEqual(key_made, pack.has_key(pack.vek_key(guid)))


class KeyTest(CorvennaTest):
    def test_reset_key_access(self):
        # Interactive users may read, administrators do anything; nothing
        # is inherited.
        granted = ["RESULT\t0", "ACL\t2\t52\t2", "ACE\t0\t0\t0x20019\tS-1-5-4",
                   "ACE\t0\t0\t0xF003F\tS-1-5-32-544"]
        for what, exists, expected in [
            ("existing key", True, granted),
            ("missing key", False, ["RESULT\t9"]),
        ]:
            with self.subTest(what):
                key = MANUAL + "\\" + new_guid()
                if exists:
                    self.assertEqual(0, self.prefix.run(["reg", "add", "HKLM\\" + key, "/f"],
                                                        cwd=self.prefix.drive_c))
                _, out = self.prefix.output([PATHS.key_access_probe, key],
                                            cwd=self.prefix.drive_c)
                lines = out.decode("ascii", "replace").replace("\r", "").split("\n")
                self.assertEqual(expected, [l for l in lines if l][:len(expected)], out)

    def test_existing_vek_key_is_left(self):
        pack = self.pack()
        pack.settings(AddVEK="1")
        key = pack.vek_key()
        self.assertEqual(0, self.prefix.run(["reg", "add", key, "/v", "Note", "/d", "kept", "/f"],
                                            cwd=self.prefix.drive_c))
        pack.updater()
        self.assertOutcome(pack.run(), [], 0)
        code, out = self.prefix.output(["reg", "query", key, "/v", "Note"],
                                       cwd=self.prefix.drive_c)
        self.assertEqual(0, code, out)
        self.assertIn(b"kept", out)


class JapaneseTest(CorvennaTest):
    language = "ja"

    def test_messages(self):
        # The locale message is a fixed English text; string 104 is Japanese.
        for args, messages, code in [
            ([], [HOST_MISSING["ja"]], 2),
            (["1033"], [LOCALE_REJECTED, HOST_MISSING["ja"]], 2),
        ]:
            with self.subTest(args=args):
                pack = self.pack(registered=False)
                pack.settings()
                self.assertOutcome(pack.run(*args), messages, code)

    def test_names_with_5c_trail_bytes(self):
        # "ソ" and "表" end in the byte 0x5C in cp932, the value of a backslash.
        name = "ソ表"
        self.assertEqual(b"\x83\x5c\x95\x5c", self.prefix.encode(name))
        pack = self.pack(pkg_name="pack" + name, host_name="host" + name)
        pack.settings(Nordane_Option="/lang ja")
        write_tree(pack.src, {
            name + "/データ表.txt": (b"data", PACK_TIME),
            name + "/" + name + "/深い表.txt": (b"deep", PACK_TIME),
            "表.txt": (b"top", PACK_TIME),
        })
        nordane = pack.updater()
        self.assertOutcome(pack.run("1041"), [], 0)
        self.assertEqual({
            name + "/データ表.txt": b"data",
            name + "/" + name + "/深い表.txt": b"deep",
            "表.txt": b"top",
        }, read_tree(pack.host))
        [run] = nordane.runs()
        self.assertEqual(pack.updater_command("/lang ja"), run.command_line)

    def test_product_code_ending_in_5c_trail_byte(self):
        # "ソ" ends in 0x5C: "Vek" goes below the key, not onto its name.
        pack = self.pack(registered=False)
        guid = pack.guid + "ソ"
        pack.register({"InstallPath0": pack.win(pack.host) + "\\"}, guid=guid)
        pack.settings(ProductGUID=guid, AddVEK="1")
        pack.updater()
        self.assertOutcome(pack.run(), [], 0)
        self.assertTrue(pack.has_key(pack.vek_key(guid)))
        self.assertFalse(pack.has_key("HKLM\\%s\\%sVek" % (MANUAL, guid)))

    def test_folder_beyond_the_ansi_path_buffer(self):
        # In cp932 the path passes 259 bytes long before 259 characters. A
        # cut path would name the parent folder, which holds a pack of its
        # own: nothing of it may be copied.
        pack = self.pack()
        parent = os.path.join(pack.pkg, "あ" * 60)
        deep = os.path.join(parent, "い" * 70)
        program = pack.win(os.path.join(deep, "Corvenna.exe"))
        self.assertLess(len(program), 260)
        self.assertGreater(len(self.prefix.encode(program)), 259)
        os.makedirs(deep)
        shutil.copyfile(PATHS.corvenna, os.path.join(deep, "Corvenna.exe"))
        write_ini(os.path.join(parent, "Tessaly.ini"), {"Product": {"ProductGUID": pack.guid}},
                  self.prefix.codepage)
        write_tree(os.path.join(parent, "SRC"), {"parent.mdl": (b"parent", PACK_TIME)})
        nordane = pack.updater()
        code, out = self.prefix.output([program], cwd=pack.start, timeout=60)
        self.assertEqual((6, NO_WORK_DIRECTORY), (code, out))
        self.assertEqual({}, read_tree(pack.host))
        self.assertEqual([], nordane.runs())



if __name__ == "__main__":
    PATHS, rest = parse_tool_paths()
    run_tests(__name__, rest)
