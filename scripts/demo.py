#!/usr/bin/env python3
"""Installs the sample add-on of examples/ into a sample Tarnwick under Wine
and tells, in plain words, what happened.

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
UNINSTALL = r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + PRODUCT
HOST = r"C:\Program Files\Velmora\Tarnwick"
EXIT_CODES = {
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


def describe(prefix, report, before, after):
    if not report.boxes:
        print("  No message box appeared.")
    for box in report.boxes:
        text = box.text.decode(prefix.codepage).replace("\n", " / ")
        print('  A message box appeared: caption "%s", %s icon, text "%s"' %
              (box.caption.decode(prefix.codepage), box.icon, text))
    print("  Exit code %d: %s." % (report.exit_code, EXIT_CODES.get(report.exit_code, "?")))
    new = sorted(set(after) - set(before))
    if not new:
        print("  Nothing new was installed.")
    for path in new:
        print("  Installed %s (%d bytes)" % (prefix.win_path(path), after[path]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "win32", "bin"))
    parser.add_argument("--keep", action="store_true", help="keep the demo prefix")
    args = parser.parse_args()
    boxwatch = os.path.join(args.bin, "boxwatch.exe")

    print("Making a demo Wine prefix ...", flush=True)
    session = Session(["en"], desktop_holder=[boxwatch, "--hold"])
    prefix = session.prefixes["en"]
    tools = Tools(boxwatch, os.path.join(args.bin, "recorder.exe"))
    try:
        print("Sample Tarnwick 3.2.1 (feature Full) in %s, with its folder Prop" % HOST)
        host = prefix.unix_path(HOST)
        os.makedirs(os.path.join(host, "Prop"))
        prefix.import_registry([(UNINSTALL, {
            "DisplayName": "Tarnwick",
            "DisplayVersion": "3.2.1",
            "InstallFeature": "Full",
            "InstallLocation": HOST + "\\",
        })])

        package = prefix.unix_path(r"C:\Downloads\SampleAddon")
        shutil.copytree(os.path.join(ROOT, "examples", "ambrel-addon"), package)
        shutil.copy(os.path.join(args.bin, "Ambrel.exe"), package)
        ambrel = prefix.win_path(os.path.join(package, "Ambrel.exe"))
        print("Sample add-on package in %s: %s" %
              (prefix.win_path(package), ", ".join(sorted(os.listdir(package)))))

        watched = [host, prefix.unix_path(r"C:\ProgramData\Velmora")]
        for title in ("First run", "Second run (the driver file is already there)"):
            print("\n%s: %s" % (title, ambrel))
            before = {k: v for f in watched for k, v in snapshot(f).items()}
            report = tools.run_watched(prefix, ambrel, cwd=package)
            after = {k: v for f in watched for k, v in snapshot(f).items()}
            describe(prefix, report, before, after)
        if args.keep:
            print("\nThe demo prefix stays in %s (WINEPREFIX)." % prefix.path)
    finally:
        session.close(keep=args.keep)


if __name__ == "__main__":
    main()
