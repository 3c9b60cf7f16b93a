#!/usr/bin/env python3
r"""Installs packages into a sample Tarnwick under Wine and tells, in plain
words, what happened: the message boxes, the exit code, the log, and what
changed on disk and in the registry.

    python3 scripts/demo.py --bin build/win32/bin --helpers HELPERS [--keep]
        the samples of examples/: the add-on (twice), a failing add-on and
        the language pack
    python3 scripts/demo.py ... --package DIR [DIR ...] [--host-version 3.2.1]
        [--feature Full] [--lang en|ja] [--args "1041 1033"] [--keep]
        package folders (each with Ambrel.ini or Tessaly.ini, or a language
        pack's SRC without its Tessaly.ini), one after the other in one prefix

--args is split as Windows splits a command line: blanks separate,
quotation marks group, and a backslash is taken as it is except before a
quotation mark, so "/log=C:\Downloads\x.log" arrives as written.
"""

import argparse
import ntpath
import os
import re
import shutil
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from harness import LANGUAGES, Session, Tools, locale_available  # noqa: E402
from demo_changes import Snapshot  # noqa: E402

PRODUCT = "{5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E}"
HOST = r"C:\Program Files\Velmora\Tarnwick"
DOWNLOADS = r"C:\Downloads"

# Each run writes its log beside the package, and the demo prints it.
LOG_SWITCH = "/log="

AMBREL_EXIT_CODES = {
    0: "installed",
    1: "the system locale is not one the add-on is meant for (or there is no Ambrel.ini)",
    2: "Tarnwick is not installed",
    3: "the installation failed",
    4: "the program could not start up",
    5: "the installed Tarnwick lacks the required feature",
    6: "no compatible Tarnwick version is installed",
    7: "a later Tarnwick version is installed",
}
CORVENNA_EXIT_CODES = {
    0: "installed",
    1: "the program could not start up",
    2: "Tarnwick is not installed",
    3: "a folder of the pack could not be created",
    4: "a file of the pack could not be copied",
    6: "the updater could not be started",
    8: "the system locale is not among the arguments",
    9: "the registry key could not be written",
}
PROGRAMS = {
    # settings file: (program, its exit codes)
    "ambrel.ini": ("Ambrel.exe", AMBREL_EXIT_CODES),
    "tessaly.ini": ("Corvenna.exe", CORVENNA_EXIT_CODES),
}


class Demo:
    """One prefix with a sample Tarnwick of a given version and feature."""

    def __init__(self, args):
        self.bin = args.bin
        boxwatch = os.path.join(args.helpers, "boxwatch.exe")
        self.tools = Tools(boxwatch, os.path.join(args.helpers, "recorder.exe"))
        print("Making a demo Wine prefix (%s) ..." % args.lang, flush=True)
        self.session = Session([args.lang], desktop_holder=[boxwatch, "--hold"])
        self.prefix = self.session.prefixes[args.lang]
        self.runs = 0

    def close(self, keep):
        if keep:
            print("\nThe demo prefix stays in %s (WINEPREFIX)." % self.prefix.path)
        self.session.close(keep=keep)

    def make_host(self, version, feature):
        print("Sample Tarnwick %s (feature %s) in %s, with its folder Prop and a stand-in"
              " for its updater Nordane.exe" % (version, feature or "none", HOST))
        host = self.prefix.unix_path(HOST)
        os.makedirs(os.path.join(host, "Prop"))
        self.prefix.register_product(PRODUCT, {
            "DisplayName": "Tarnwick",
            "DisplayVersion": version,
            "InstallFeature": feature,
            "InstallLocation": HOST + "\\",
            "InstallPath0": HOST + "\\",
        })
        # The host's own updater, stood in for by a program that notes its start.
        self.updater = self.tools.add_recorder(self.prefix, host, "Nordane.exe")

    def place(self, package_dir, name):
        """Copies a package folder to the downloads folder with the program
        that its settings file calls for; returns (program path, exit codes)."""
        program, exit_codes = package_program(package_dir)
        folder = self.prefix.unix_path(DOWNLOADS + "\\" + name)
        shutil.copytree(package_dir, folder)
        shutil.copy(os.path.join(self.bin, program), folder)
        print("\nPackage %s: %s" % (self.prefix.win_path(folder),
                                    ", ".join(sorted(os.listdir(folder)))))
        return self.prefix.win_path(os.path.join(folder, program)), exit_codes

    def run(self, title, program, args, exit_codes):
        self.runs += 1
        log = os.path.join(self.prefix.drive_c, "Downloads", "demo-%d.log" % self.runs)
        # A /log of the author's own is kept, and that log is the one shown.
        own = own_log(self.prefix, args)
        command = [program] + list(args) + ([] if own else log_arguments(self.prefix, log))
        log = own or log
        print("%s: %s" % (title, " ".join(command)), flush=True)
        before = Snapshot(self.prefix)
        runs_before = len(self.updater.runs())
        # Started from its own folder, unless that is too long to be a current
        # folder (Windows takes at most 258 characters); then from Downloads.
        folder = ntpath.dirname(program)
        cwd = self.prefix.unix_path(folder if len(folder) < 248 else DOWNLOADS)
        report = self.tools.run_watched(self.prefix, command[0], command[1:], cwd=cwd)
        after = Snapshot(self.prefix, skip=[log])
        self.describe(report, exit_codes, program)
        print_log(log)
        for run in self.updater.runs()[runs_before:]:
            print("  The updater was started as: %s" %
                  run.command_line.decode(self.prefix.codepage))
        for line in before.changes_to(after):
            print("  " + line)

    def describe(self, report, exit_codes, program):
        decode = self.prefix.codepage
        if not report.boxes:
            print("  No message box appeared.")
        for box in report.boxes:
            print('  A message box appeared: caption "%s", %s icon, text "%s"' %
                  (box.caption.decode(decode), box.icon,
                   box.text.decode(decode).replace("\n", " / ")))
        if report.exit_code is None:
            # boxwatch's ERROR line: the call that failed and its error.
            fields = report.raw.decode("ascii", "replace").strip().split("\t")
            print("  The program could not be started: %s failed with error %s%s." % (
                fields[1] if len(fields) > 1 else "the start",
                fields[2] if len(fields) > 2 else "?",
                " (its path is %d characters long; no program starts by a path of 260 or more:"
                " give the package a shorter folder)" % len(program) if len(program) >= 260
                else ""))
            return
        print("  Exit code %s: %s." % (report.exit_code,
                                       exit_codes.get(report.exit_code, "not one of its codes")))


def package_program(package_dir):
    """(program, its exit codes) for the settings file in a package folder; a
    language pack may lack its Tessaly.ini (Corvenna then takes its defaults)."""
    names = os.listdir(package_dir)
    settings = [n for n in names if n.lower() in PROGRAMS]
    if not settings and any(n.upper() == "SRC" for n in names):
        return PROGRAMS["tessaly.ini"]
    if len(settings) != 1:
        sys.exit("demo: %s holds %s; a package holds exactly one of Ambrel.ini "
                 "and Tessaly.ini, or a language pack's SRC" % (
                     package_dir, " and ".join(settings) or "neither"))
    return PROGRAMS[settings[0].lower()]


def windows_split(text):
    """A command line split into arguments as the C run time splits it: blanks
    separate, quotation marks group, 2n backslashes before a quotation mark
    are n, 2n+1 are n and a literal quotation mark, and any other backslash
    is itself."""
    args, current, quoted, started, at = [], "", False, False, 0
    while at < len(text):
        ch = text[at]
        if ch == "\\":
            run = len(re.match(r"\\*", text[at:]).group())
            if text[at + run:at + run + 1] == '"':
                current += "\\" * (run // 2)
                if run % 2:
                    current += '"'
                    at += run + 1
                else:
                    at += run
            else:
                current += "\\" * run
                at += run
            started = True
        elif ch == '"':
            quoted, started = not quoted, True
            at += 1
        elif ch in " \t" and not quoted:
            if started:
                args.append(current)
            current, started = "", False
            at += 1
        else:
            current += ch
            started = True
            at += 1
    if started:
        args.append(current)
    return args


def own_log(prefix, args):
    """The Unix path of the last /log=<file> among the author's arguments."""
    logs = [a[len(LOG_SWITCH):] for a in args if a.lower().startswith(LOG_SWITCH) and
            len(a) > len(LOG_SWITCH)]
    return prefix.unix_path(logs[-1]) if logs and re.match(r"[A-Za-z]:\\", logs[-1]) else None


def log_arguments(prefix, log):
    return [LOG_SWITCH + prefix.win_path(log)]


def print_log(log):
    if not os.path.exists(log):
        print("  Log: none was written.")
        return
    with open(log, "rb") as f:
        text = f.read().decode("utf-8-sig", "replace")
    print("  Log:")
    for line in text.splitlines():
        print("    " + line)


def run_samples(demo):
    demo.make_host("3.2.1", "Full")
    examples = os.path.join(ROOT, "examples")
    ambrel, codes = demo.place(os.path.join(examples, "ambrel-addon"), "SampleAddon")
    demo.run("First run", ambrel, [], codes)
    demo.run("Second run (the driver file is already there)", ambrel, [], codes)
    failing, codes = demo.place(os.path.join(examples, "ambrel-failing-command"),
                                "FailingSampleAddon")
    demo.run("A failing add-on (its second command exits with 1)", failing, [], codes)
    corvenna, codes = demo.place(os.path.join(examples, "corvenna-langpack"),
                                 "SampleLanguagePack")
    demo.run("Language pack, for the locales 1033 and 1041", corvenna, ["1033", "1041"], codes)


def run_packages(demo, args):
    """Each package in turn, in the one prefix: a later one finds what the
    earlier ones left (a driver file deployed, a language pack copied)."""
    demo.make_host(args.host_version, args.feature)
    taken = set()
    for number, package in enumerate(args.package, 1):
        name = os.path.basename(os.path.normpath(package)) or "Package"
        while name.lower() in taken:
            name += "-%d" % number
        taken.add(name.lower())
        program, codes = demo.place(package, name)
        title = "Run" if len(args.package) == 1 else "Package %d of %d: %s" % (
            number, len(args.package), package)
        demo.run(title, program, windows_split(args.args), codes)


def main():
    parser = argparse.ArgumentParser(description="Installs packages into a sample Tarnwick "
                                     "under Wine and tells what happened.")
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "win32", "bin"),
                        help="folder of Ambrel.exe and Corvenna.exe")
    parser.add_argument("--helpers",
                        default=os.path.join(ROOT, "build", "win32", "tests", "e2e", "helpers"),
                        help="folder of the test helpers boxwatch.exe and recorder.exe")
    parser.add_argument("--package", metavar="DIR", nargs="+", action="extend",
                        help="add-on packages (Ambrel.ini) or language packs (Tessaly.ini or "
                        "SRC), "
                        "run one after the other in one prefix; without it the samples of "
                        "examples/ run")
    parser.add_argument("--host-version", default="3.2.1",
                        help="DisplayVersion of the sample Tarnwick (default 3.2.1)")
    parser.add_argument("--feature", default="Full",
                        help="InstallFeature of the sample Tarnwick (default Full)")
    parser.add_argument("--lang", choices=sorted(LANGUAGES), default="en",
                        help="language of the Windows system (default en)")
    parser.add_argument("--args", default="",
                        help='the program\'s command line, e.g. "1041 1033" or "/q", split as '
                        'Windows splits it: "/log=C:\\Downloads\\x.log" arrives as written')
    parser.add_argument("--keep", action="store_true", help="keep the demo prefix")
    args = parser.parse_args()
    if not args.package and (args.host_version != "3.2.1" or args.feature != "Full" or args.args):
        parser.error("--host-version, --feature and --args go with --package")
    for package in args.package or []:
        if not os.path.isdir(package):
            parser.error("no such folder: " + package)
        package_program(package)
    if not locale_available(LANGUAGES[args.lang][0]):
        parser.error("the locale %s is not generated (scripts/install-deps.sh)" %
                     LANGUAGES[args.lang][0])
    # Wine runs the helpers from the package folders, not from here.
    args.bin = os.path.abspath(args.bin)
    args.helpers = os.path.abspath(args.helpers)

    demo = Demo(args)
    try:
        if args.package:
            run_packages(demo, args)
        else:
            run_samples(demo)
    finally:
        demo.close(args.keep)


if __name__ == "__main__":
    main()
