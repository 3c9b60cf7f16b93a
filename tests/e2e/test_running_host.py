"""Corvenna.exe on a host that runs, under Wine: installed files the host holds
open replaced at the restart (/replaceatrestart), and an update that fails or
is killed undone (/transacted).

    python3 test_running_host.py --corvenna Corvenna.exe --boxwatch boxwatch.exe \
        --recorder recorder.exe --filelock filelock.exe [unittest options]
"""

import contextlib
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from harness import (
    write_tree,
    CaseFolder, FileLock, PrefixTest, close_session, kill_when, parse_tool_paths, result_lines,
    run_tests, start_suite)


SESSION_MANAGER = r"HKLM\System\CurrentControlSet\Control\Session Manager"
RESTART_SUFFIX = ".Corvenna-restart"
UNDO_FOLDER = "Corvenna.undo"
MARKER = "Corvenna.copying"

PACK_TIME = 1_600_000_000_123_456_700
HOUR = 3600 * 10**9

PATHS = None
SESSION = None
TOOLS = None


def setUpModule():
    global PATHS, SESSION, TOOLS
    PATHS, SESSION, TOOLS = start_suite(PATHS, RunningHostTest)


def tearDownModule():
    close_session(SESSION)


def snapshot(base, with_times=True):
    """Every folder and file below base: content, last-write time and mode;
    the stand-in updater's own files left out."""
    found = {}
    for folder, dirs, names in os.walk(base):
        for name in dirs:
            found[os.path.relpath(os.path.join(folder, name), base).replace(os.sep, "/")] = "dir"
        for name in names:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, base).replace(os.sep, "/")
            if rel.startswith("Nordane."):
                continue
            with open(path, "rb") as f:
                data = f.read()
            info = os.stat(path)
            found[rel] = (data, info.st_mtime_ns, info.st_mode) if with_times else data
    return found


def pending_renames(prefix):
    """The pairs of PendingFileRenameOperations, as (from, to) texts."""
    out = os.path.join(prefix.drive_c, "e2e-session-manager.reg")
    if os.path.exists(out):
        os.remove(out)
    prefix.run(["reg", "export", SESSION_MANAGER, prefix.win_path(out), "/y"])
    with open(out, "rb") as f:
        text = f.read().decode("utf-16")
    lines = text.replace("\r\n", "\n").split("\n")
    for i, line in enumerate(lines):
        if line.startswith('"PendingFileRenameOperations"=hex(7):'):
            data = line.split(":", 1)[1]
            while data.endswith("\\"):
                i += 1
                data = data[:-1] + lines[i].strip()
            raw = bytes(int(b, 16) for b in data.split(",") if b)
            texts = raw.decode("utf-16-le").split("\0")
            while texts and texts[-1] == "":
                texts.pop()
            return list(zip(texts[0::2], texts[1::2]))
    return []


class Pack(CaseFolder):
    """Corvenna with its SRC tree, and an install folder (a Unix folder and
    its Windows name) registered under the case's own product code."""

    def __init__(self, prefix, name, host=None, host_win=None):
        super().__init__(prefix, TOOLS, name, PATHS.corvenna, "Corvenna.exe")
        self.src = os.path.join(self.pkg, "SRC")
        self.host = host or os.path.join(self.root, "host")
        self.host_win = host_win or self.win(self.host)
        for folder in (self.src, self.host):
            os.makedirs(folder, exist_ok=True)
        self.register({"InstallPath0": self.host_win + "\\"})
        self.write_settings("Tessaly.ini",
                            {"ProductGUID": self.guid, "Nordane_Option": "", "AddVEK": "0"})
        self.nordane = TOOLS.add_recorder(prefix, self.host, "Nordane.exe")
        self.log = os.path.join(self.root, "run.log")

    def host_file(self, rel):
        return self.host_win + "\\" + rel.replace("/", "\\")

    def log_text(self):
        with open(self.log, "rb") as f:
            return f.read().decode("utf-8-sig")

    def run_logged(self, *args):
        return self.run("/qn", "/log=" + self.win(self.log), *args)


class RunningHostTest(PrefixTest):
    # A folder name whose double-byte character ends in 0x5C in cp932.
    folder = "models"

    def pack(self, **kw):
        return Pack(self.prefix, self.case_name(), **kw)

    def locks(self, pack, rels, share_read=True):
        stack = contextlib.ExitStack()
        for i, rel in enumerate(rels):
            stack.enter_context(FileLock(self.prefix, PATHS.filelock, pack.host_file(rel),
                                         os.path.join(pack.root, "held-%d" % i), share_read))
        return stack


class ReplaceAtRestartTest(RunningHostTest):
    def test_files_in_use_are_replaced_at_the_restart(self):
        pack = self.pack()
        names = ["a.mdl", self.folder + "/b.mdl", self.folder + "/c.txt"]
        write_tree(pack.src, {n: (b"pack " + n.encode("utf-8") * 50, PACK_TIME) for n in names})
        write_tree(pack.host, {n: (b"installed " + n.encode("utf-8"), PACK_TIME - HOUR)
                               for n in names})
        in_use = names[:2]
        with self.locks(pack, in_use):
            # Three runs before the restart: one waiting move, one copy, per file.
            for _ in range(3):
                report = pack.run_logged("/replaceatrestart")
                self.assertEqual(3010, report.exit_code, report.raw)
            ours = [(a, b) for a, b in pending_renames(self.prefix)
                    if pack.host_win.lower() in a.lower()]
            self.assertEqual(sorted(("\\??\\" + pack.host_file(n) + RESTART_SUFFIX,
                                     "!\\??\\" + pack.host_file(n)) for n in in_use),
                             sorted(ours))
            self.assertEqual(2, sum(name.endswith(RESTART_SUFFIX)
                                    for _, _, files in os.walk(pack.host) for name in files))
            # The host still has its own files; the one not in use is new.
            now = snapshot(pack.host, with_times=False)
            self.assertEqual(b"installed a.mdl", now["a.mdl"])
            self.assertEqual(snapshot(pack.src, False)[names[2]], now[names[2]])
        log = pack.log_text()
        self.assertIn("Result: exit=3010 name=Installed restart=yes", log)
        for rel in in_use:
            self.assertIn('Waiting for the restart: "%s"' % pack.host_file(rel), log)
        self.assertEqual(3, len(pack.nordane.runs()))  # the updater runs as always

        self.prefix.run(["wineboot", "-r"])
        self.assertEqual(snapshot(pack.src, False), snapshot(pack.host, False))
        self.assertEqual([], [a for a, _ in pending_renames(self.prefix)
                              if pack.host_win.lower() in a.lower()])

    def test_what_if_foresees_the_file_in_use(self):
        pack = self.pack()
        write_tree(pack.src, {"a.mdl": (b"pack", PACK_TIME), "b.mdl": (b"pack b", PACK_TIME)})
        write_tree(pack.host, {"a.mdl": (b"installed", PACK_TIME - HOUR)})
        before = snapshot(pack.host)
        with self.locks(pack, ["a.mdl"]):
            plain = pack.run_logged("/whatif")
            waiting = pack.run_logged("/whatif", "/replaceatrestart")
        self.assertEqual((4, 3010), (plain.exit_code, waiting.exit_code), plain.raw + waiting.raw)
        results = [line for line in pack.log_text().splitlines() if "Result: exit=" in line]
        # The cause as the guide's grammar reads it: its escapes undone.
        causes = [r.cause for r in result_lines(pack.log_text(), log=True)]
        self.assertIn('"%s" is in use by another program' % pack.host_file("a.mdl"), causes[0])
        # The waiting copy and b.mdl.
        self.assertIn("restart=yes changes=2 ", results[1])
        self.assertEqual(before, snapshot(pack.host))
        self.assertEqual([], pending_renames(self.prefix))

    def test_without_the_switch_the_cause_names_the_file_in_use(self):
        pack = self.pack()
        write_tree(pack.src, {"a.mdl": (b"pack", PACK_TIME)})
        write_tree(pack.host, {"a.mdl": (b"installed", PACK_TIME - HOUR)})
        with self.locks(pack, ["a.mdl"]):
            report = pack.run_logged()
        self.assertEqual(4, report.exit_code, report.raw)
        self.assertIn('"%s" is in use by another program, error 32' % pack.host_file("a.mdl"),
                      pack.log_text())
        self.assertEqual([], pending_renames(self.prefix))


@contextlib.contextmanager
def small_drive(prefix, letter, size):
    """A tmpfs of `size` mounted outside the prefix and mapped as drive
    `letter` through the prefix's dosdevices; yields its Unix folder."""
    mount = tempfile.mkdtemp(prefix="e2e-drive-")
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s" % size, "tmpfs", mount], check=True)
    link = os.path.join(prefix.path, "dosdevices", letter.lower() + ":")
    os.symlink(mount, link)
    try:
        yield mount
    finally:
        os.remove(link)
        subprocess.run(["umount", mount], check=False)
        os.rmdir(mount)


class TransactedTest(RunningHostTest):
    def older_install(self, pack, count, pack_size, installed_size):
        names = ["%s/f%02d.mdl" % (self.folder, i) for i in range(count)]
        write_tree(pack.src, {n: (bytes([i % 251]) * pack_size, PACK_TIME)
                              for i, n in enumerate(names)})
        write_tree(pack.src, {self.folder + "/new/help.txt": (b"help", PACK_TIME)})
        write_tree(pack.host, {n: (b"old %d" % i * (installed_size // 6), PACK_TIME - HOUR)
                               for i, n in enumerate(names)})
        os.chmod(os.path.join(pack.host, *names[1].split("/")), 0o444)  # read-only
        return names

    def assertUndone(self, pack, before, failed):
        self.assertEqual(before, snapshot(pack.host))
        log = pack.log_text()
        # The cause as the guide's grammar reads it: its escapes undone.
        result = [r for r in result_lines(log, log=True) if r is not None][-1].cause
        self.assertIn("the update was undone after the failure of", result)
        self.assertIn(failed, result)
        self.assertEqual([], pack.nordane.runs())

    def test_full_drive_leaves_the_install_as_it_was(self):
        letter = "T"
        with small_drive(self.prefix, letter, "2m") as drive:
            host = os.path.join(drive, "Tarnwick")
            pack = self.pack(host=host, host_win=letter + ":\\Tarnwick")
            self.older_install(pack, 12, 300 * 1024, 60 * 1024)
            before = snapshot(pack.host)
            report = pack.run_logged("/transacted")
            self.assertEqual(4, report.exit_code, report.raw)
            self.assertIn("error 112", pack.log_text())
            self.assertUndone(pack, before, pack.host_file(self.folder))

    def test_file_locked_against_writing_leaves_the_install_as_it_was(self):
        pack = self.pack()
        names = self.older_install(pack, 6, 4096, 600)
        before = snapshot(pack.host)
        with self.locks(pack, [names[3]]):
            report = pack.run_logged("/transacted")
        self.assertEqual(4, report.exit_code, report.raw)
        self.assertUndone(pack, before, pack.host_file(names[3]))

    def test_killed_run_is_undone_by_the_next(self):
        seed = int(os.environ.get("E2E_SEED", time.time()))
        sys.stderr.write("e2e: kill points from seed %d\n" % seed)
        rng = random.Random(seed)
        # How long a whole transacted update takes here.
        timing = self.pack()
        self.older_install(timing, 200, 64 * 1024, 600)
        started = time.monotonic()
        self.assertEqual(0, timing.run_logged("/transacted").exit_code)
        whole = time.monotonic() - started
        undone = 0
        for kill in range(8):
            with self.subTest(kill=kill):
                pack = self.pack()
                self.older_install(pack, 200, 64 * 1024, 600)
                before = snapshot(pack.host)
                installed = None
                proc = self.prefix.start([pack.program(), "/transacted"], cwd=pack.start)
                deadline = time.monotonic() + rng.uniform(0.2, whole)
                if not kill_when(proc, lambda: time.monotonic() >= deadline):
                    continue  # it ended first
                undo = os.path.join(pack.host, UNDO_FOLDER)
                journal = os.path.exists(os.path.join(undo, "created"))
                if journal:
                    self.assertTrue(os.path.exists(os.path.join(pack.host, MARKER)))
                else:
                    installed = snapshot(timing.host)
                # The next run, without the switch, with nothing left to copy.
                shutil.rmtree(pack.src)
                os.makedirs(pack.src)
                self.assertEqual(0, pack.run_logged().exit_code)
                after = snapshot(pack.host)
                self.assertFalse(os.path.exists(undo))
                self.assertFalse(os.path.exists(os.path.join(pack.host, MARKER)))
                if journal:
                    undone += 1
                    self.assertEqual(before, after)
                    self.assertIn("The copy that was cut short is undone", pack.log_text())
                else:
                    # Before the undo folder or after the journal: never a mix.
                    contents = {k: v[0] if v != "dir" else v for k, v in after.items()}
                    self.assertTrue(contents == {k: v[0] if v != "dir" else v
                                                 for k, v in before.items()}
                                    or contents == {k: v[0] if v != "dir" else v
                                                    for k, v in installed.items()
                                                    if not k.startswith("Nordane.")})
        sys.stderr.write("e2e: %d of 8 kills undone\n" % undone)


class JapaneseReplaceAtRestartTest(ReplaceAtRestartTest):
    language = "ja"
    folder = "\u8868\u793a"  # 表示: 0x95 0x5C, 0x8E 0xA6


class JapaneseTransactedTest(TransactedTest):
    language = "ja"
    folder = "\u8868\u793a"

    # The kill points are Wine's, not the language's: once is enough.
    test_killed_run_is_undone_by_the_next = None


if __name__ == "__main__":
    PATHS, rest = parse_tool_paths()
    run_tests(__name__, rest)
