"""Running programs through boxwatch, and the stand-in programs of recorder."""

import os
import shutil
from typing import List, NamedTuple

_UNESCAPE = {ord("\\"): b"\\", ord("n"): b"\n", ord("r"): b"\r", ord("t"): b"\t"}


def unescape(field):
    """Undoes the byte escapes of boxwatch and recorder (\\\\ \\n \\r \\t)."""
    out = bytearray()
    i = 0
    while i < len(field):
        if field[i] == ord("\\") and i + 1 < len(field) and field[i + 1] in _UNESCAPE:
            out += _UNESCAPE[field[i + 1]]
            i += 2
        else:
            out.append(field[i])
            i += 1
    return bytes(out)


class Box(NamedTuple):
    caption: bytes  # ANSI bytes, as the window holds them
    icon: str       # error, warning, information, question, none, unknown
    text: bytes


class Report(NamedTuple):
    boxes: List[Box]
    exit_code: int    # None when boxwatch could not start the program
    timed_out: bool
    raw: bytes
    console: str = None  # with new_console: visible, hidden or none at the first box
    title: str = None    # with new_console: the console's title at the first box
    pictures: tuple = ()  # with capture: a BMP file of each box, as Unix paths


def parse_report(data, picture_dir=None):
    boxes, exit_code, timed_out, console, title, pictures = [], None, False, None, None, []
    for line in data.split(b"\n"):
        fields = line.split(b"\t")
        if fields[0] == b"BOX" and len(fields) == 4:
            boxes.append(Box(unescape(fields[1]), fields[2].decode("ascii"), unescape(fields[3])))
        elif fields[0] == b"EXIT":
            exit_code = int(fields[1])
        elif fields[0] == b"TIMEOUT":
            timed_out = True
        elif fields[0] == b"CONSOLE":
            console = fields[1].decode("ascii")
        elif fields[0] == b"TITLE":
            title = unescape(b"\t".join(fields[1:])).decode("utf-8")
        elif fields[0] == b"PICTURE" and picture_dir:
            pictures.append(os.path.join(picture_dir, fields[1].decode("ascii")))
    return Report(boxes, exit_code, timed_out, data, console, title, tuple(pictures))


class Tools:
    """The helper programs, as Unix paths of the built .exe files."""

    def __init__(self, boxwatch, recorder):
        self.boxwatch = boxwatch
        self.recorder = recorder
        self._reports = 0

    def run_watched(self, prefix, program, args=(), cwd=None, new_console=False, title=None,
                    any_process=False, capture=None):
        """Runs a Windows program path under boxwatch in cwd (a Unix folder
        inside the prefix, or the drive's root) and returns its Report.
        new_console gives the program a console window of its own, with
        `title` as its first title; any_process answers the boxes of the
        programs it starts in turn; capture, a Unix folder inside the
        prefix, receives a picture of each box."""
        self._reports += 1
        report_dir = os.path.join(prefix.drive_c, "e2e-reports")
        os.makedirs(report_dir, exist_ok=True)
        report = os.path.join(report_dir, "%04d.txt" % self._reports)
        options = ["--new-console"] if new_console else []
        if new_console and title is not None:
            options.append("--title=" + title)
        if any_process:
            options.append("--any-process")
        if capture:
            options += ["--capture", prefix.win_path(capture)]
        prefix.run([self.boxwatch] + options + [prefix.win_path(report), program] + list(args),
                   cwd=cwd or prefix.drive_c)
        with open(report, "rb") as f:
            return parse_report(f.read(), capture)

    def add_recorder(self, prefix, folder, name, exit_code=0):
        """Puts a recorder copy named `name` into a Unix folder; it will exit
        with exit_code and log each start beside itself."""
        shutil.copyfile(self.recorder, os.path.join(folder, name))
        stem = os.path.splitext(name)[0]
        with open(os.path.join(folder, stem + ".cfg"), "wb") as f:
            f.write(b"exitcode=%d\r\n" % exit_code)
        return Recording(os.path.join(folder, stem + ".log"))


class Run(NamedTuple):
    command_line: bytes  # GetCommandLineA of the started copy
    cwd: bytes           # its current folder
    show: bytes = b"-"   # the window's show state its starter asked for, or "-"


class Recording:
    def __init__(self, log):
        self.log = log

    def runs(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, "rb") as f:
            lines = [l for l in f.read().split(b"\n") if l]
        return [Run(*map(unescape, l.split(b"\t"))) for l in lines]


def write_ini(path, sections, codepage):
    """An INI file in the ANSI code page, which the profile functions read."""
    lines = []
    for section, values in sections.items():
        lines.append("[%s]" % section)
        lines.extend("%s=%s" % kv for kv in values.items())
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode(codepage))
