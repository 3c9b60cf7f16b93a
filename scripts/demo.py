#!/usr/bin/env python3
"""Installs the sample add-on and the sample language pack of examples/ into
a sample Tarnwick under Wine and tells, in plain words, what happened.

    python3 scripts/demo.py --bin build/win32/bin [--keep]
"""

import argparse
import os
import shutil
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from harness import Session, Tools  # noqa: E402

PRODUCT = "{5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E}"
HOST = r"C:\Program Files\Velmora\Tarnwick"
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
STAND_IN_LOG = "Nordane.log"  # the stand-in updater's own note of its start
VEK_KEY = r"HKLM\SOFTWARE\Velmora\Tarnwick\Manual" + "\\" + PRODUCT + r"\Vek"
AMBREL_EXIT_CODES = {
    0: "installed",
    1: "the system locale is not one the add-on is meant for",
    2: "Tarnwick is not installed",
    3: "the installation failed",
    4: "the program could not start up",
    5: "the installed Tarnwick lacks the required feature",
    6: "no compatible Tarnwick version is installed",
    7: "a later Tarnwick version is installed",
}


def snapshot(folder):
    found = {}
    for dirpath, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(dirpath, name)
            found[path] = os.path.getsize(path)
    return found


def describe(prefix, report, before, after, exit_codes):
    if not report.boxes:
        print("  No message box appeared.")
    for box in report.boxes:
        text = box.text.decode(prefix.codepage).replace("\n", " / ")
        print('  A message box appeared: caption "%s", %s icon, text "%s"' %
              (box.caption.decode(prefix.codepage), box.icon, text))
    print("  Exit code %d: %s." % (report.exit_code, exit_codes.get(report.exit_code, "?")))
    new = sorted(set(after) - set(before))
    if not new:
        print("  Nothing new was installed.")
    for path in new:
        if os.path.basename(path) == STAND_IN_LOG:
            continue
        print("  Installed %s (%d bytes)" % (prefix.win_path(path), after[path]))


def watched_run(tools, prefix, program, args, cwd, folders, exit_codes):
    before = {k: v for f in folders for k, v in snapshot(f).items()}
    report = tools.run_watched(prefix, program, args, cwd=cwd)
    after = {k: v for f in folders for k, v in snapshot(f).items()}
    describe(prefix, report, before, after, exit_codes)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "win32", "bin"))
    parser.add_argument("--keep", action="store_true", help="keep the demo prefix")
    args = parser.parse_args()
    # Wine runs the helpers from the package folders, not from here.
    args.bin = os.path.abspath(args.bin)
    boxwatch = os.path.join(args.bin, "boxwatch.exe")

    print("Making a demo Wine prefix ...", flush=True)
    session = Session(["en"], desktop_holder=[boxwatch, "--hold"])
    prefix = session.prefixes["en"]
    tools = Tools(boxwatch, os.path.join(args.bin, "recorder.exe"))
    try:
        print("Sample Tarnwick 3.2.1 (feature Full) in %s, with its folder Prop and a stand-in"
              " for its updater Nordane.exe" % HOST)
        host = prefix.unix_path(HOST)
        os.makedirs(os.path.join(host, "Prop"))
        prefix.register_product(PRODUCT, {
            "DisplayName": "Tarnwick",
            "DisplayVersion": "3.2.1",
            "InstallFeature": "Full",
            "InstallLocation": HOST + "\\",
            "InstallPath0": HOST + "\\",
        })
        # The host's own updater, stood in for by a program that notes its start.
        updater_log = tools.add_recorder(prefix, host, "Nordane.exe")

        package = prefix.unix_path(r"C:\Downloads\SampleAddon")
        shutil.copytree(os.path.join(ROOT, "examples", "ambrel-addon"), package)
        shutil.copy(os.path.join(args.bin, "Ambrel.exe"), package)
        ambrel = prefix.win_path(os.path.join(package, "Ambrel.exe"))
        print("Sample add-on package in %s: %s" %
              (prefix.win_path(package), ", ".join(sorted(os.listdir(package)))))

        watched = [host, prefix.unix_path(r"C:\ProgramData\Velmora")]
        for title in ("First run", "Second run (the driver file is already there)"):
            print("\n%s: %s" % (title, ambrel))
            watched_run(tools, prefix, ambrel, [], package, watched, AMBREL_EXIT_CODES)

        pack = prefix.unix_path(r"C:\Downloads\SampleLanguagePack")
        shutil.copytree(os.path.join(ROOT, "examples", "corvenna-langpack"), pack)
        shutil.copy(os.path.join(args.bin, "Corvenna.exe"), pack)
        corvenna = prefix.win_path(os.path.join(pack, "Corvenna.exe"))
        print("\nSample language pack in %s, for the locales 1033 and 1041" % prefix.win_path(pack))
        print("Language pack: %s 1033 1041" % corvenna)
        watched_run(tools, prefix, corvenna, ["1033", "1041"], pack, [host],
                    CORVENNA_EXIT_CODES)
        for run in updater_log.runs():
            print("  The updater was started as: %s" % run.command_line.decode(prefix.codepage))
        found = prefix.run(["reg", "query", VEK_KEY]) == 0
        print("  Registry key %s %s." % (VEK_KEY, "exists" if found else "was not created"))
        if args.keep:
            print("\nThe demo prefix stays in %s (WINEPREFIX)." % prefix.path)
    finally:
        session.close(keep=args.keep)


if __name__ == "__main__":
    main()
