#!/usr/bin/env python3
"""Pictures of every message box of both programs, in English and Japanese,
taken from the real programs under Wine, each driven into the outcome that
shows its box.

    python3 scripts/screenshots.py --bin build/win32/bin \\
        --helpers build/win32/tests/e2e/helpers [--out docs/boxes]
    python3 scripts/screenshots.py ... --compare docs/boxes [--out DIR]

With --compare the pictures are made in a temporary folder (or --out) and
then held against the ones in the --compare folder: the same names, each of
the same width and height (pixels may differ with fonts and Wine versions,
sizes must not). The temporary folder is kept when they differ.
"""

import argparse
import os
import shutil
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from harness import (  # noqa: E402
    AMBREL_STRINGS, CORVENNA_STRINGS, CORVENNA_TEXTS, LANGUAGES, Session, Tools, locale_available,
    new_guid, write_ini)
from png_image import bmp_to_png, png_size  # noqa: E402

HOST_VERSION = "3.2.1"
# A locale of the other language, which the system's is not.
OTHER_LOCALE = {"en": "1041", "ja": "1033"}
MANUAL_KEY = r"SOFTWARE\Velmora\Tarnwick\Manual"

# Corvenna's fixed texts: English on every system.
LOCALE_REJECTED = CORVENNA_TEXTS["LocaleRejectedText"]
COPY_FAILED = CORVENNA_TEXTS["CopyFailedText"]
UPDATER_FAILED = CORVENNA_TEXTS["UpdaterFailedText"]
REGISTRY_FAILED = CORVENNA_TEXTS["RegistryFailedText"]

VOLATILE_KEY = None  # the helper that makes a key refuse lasting sub-keys

# Wine's own fonts (Tahoma for the text, Marlett for the caption's close
# button). Debian's Wine does not load them from where its package puts
# them, but does from the prefix's Fonts folder.
WINE_FONTS = "/usr/share/wine/fonts"


class Stage:
    """One scene's folders in a prefix: the package with the program, the
    host's install folder under its own product code, and a start folder."""

    def __init__(self, prefix, name, program):
        self.prefix = prefix
        root = prefix.unix_path(r"C:\shots" + "\\" + name)
        self.pkg = os.path.join(root, "package")
        self.host = os.path.join(root, "Tarnwick")
        self.start = os.path.join(root, "start")
        self.pictures = os.path.join(root, "pictures")
        for folder in (self.pkg, os.path.join(self.host, "Prop"), self.start, self.pictures):
            os.makedirs(folder)
        self.exe = os.path.join(self.pkg, os.path.basename(program))
        shutil.copyfile(program, self.exe)
        self.guid = new_guid()
        self.args = []

    def win(self, path):
        return self.prefix.win_path(path)

    def register_host(self):
        host = self.win(self.host) + "\\"
        self.prefix.register_product(self.guid, {
            "DisplayName": "Tarnwick", "DisplayVersion": HOST_VERSION, "InstallFeature": "Full",
            "InstallLocation": host, "InstallPath0": host})

    def settings(self, file_name, keys):
        write_ini(os.path.join(self.pkg, file_name), {"Product": keys}, self.prefix.codepage)


# --- Ambrel: one scene per message ---------------------------------------


def ambrel(**changes):
    def set_up(stage, tools):
        stage.register_host()
        keys = {"LocaleID": "", "ProductGUID": stage.guid, "TargetFeature": "Full",
                "TargetVersion_Min": "3.0", "TargetVersion_Max": "3.9.99"}
        keys.update(changes)
        stage.settings("Ambrel.ini", {k: v(stage) if callable(v) else v
                                      for k, v in keys.items()})
    return set_up


AMBREL_SCENES = [
    # message, exit code, what the run meets
    (102, 0, ambrel()),
    (103, 3, ambrel(ExcecuteFile01="")),  # an empty entry fails the list
    (104, 1, ambrel(LocaleID=lambda stage: OTHER_LOCALE[stage.prefix.language])),
    (105, 2, ambrel(ProductGUID=lambda stage: new_guid())),
    (106, 7, ambrel(TargetVersion_Max="3.1")),
]


# --- Corvenna: string 104 and the four fixed texts -----------------------


def pack(stage, add_vek="0"):
    stage.settings("Tessaly.ini", {"ProductGUID": stage.guid, "Nordane_Option": "",
                                   "AddVEK": add_vek})
    os.makedirs(os.path.join(stage.pkg, "SRC"))


def host_missing(stage, tools):
    pack(stage)


def locale_rejected(stage, tools):
    pack(stage)
    stage.register_host()
    tools.add_recorder(stage.prefix, stage.host, "Nordane.exe")
    stage.args = [OTHER_LOCALE[stage.prefix.language]]


def copy_failed(stage, tools):
    # A file stands where the pack has a folder.
    pack(stage)
    stage.register_host()
    os.makedirs(os.path.join(stage.pkg, "SRC", "models"))
    with open(os.path.join(stage.pkg, "SRC", "models", "a.mdl"), "wb") as f:
        f.write(b"model")
    with open(os.path.join(stage.host, "models"), "wb") as f:
        f.write(b"file")


def updater_failed(stage, tools):
    pack(stage)
    stage.register_host()  # and no Nordane.exe in the install folder


def registry_failed(stage, tools):
    # The key's parent is volatile, and no lasting key may be made below it.
    pack(stage, add_vek="1")
    stage.register_host()
    tools.add_recorder(stage.prefix, stage.host, "Nordane.exe")
    parent = MANUAL_KEY + "\\" + stage.guid
    if stage.prefix.run([VOLATILE_KEY, parent], cwd=stage.start) != 0:
        raise RuntimeError("volatile_key could not create HKLM\\" + parent)


CORVENNA_SCENES = [
    # name, text (None: string 104 in the system's language), exit code, set-up
    ("104", None, 2, host_missing),
    ("locale", LOCALE_REJECTED, 8, locale_rejected),
    ("copy", COPY_FAILED, 4, copy_failed),
    ("updater", UPDATER_FAILED, 6, updater_failed),
    ("registry", REGISTRY_FAILED, 9, registry_failed),
]


def scenes(language):
    """(picture name, program, expected text, exit code, set-up) for one language."""
    index = 0 if language == "en" else 1
    for number, code, set_up in AMBREL_SCENES:
        yield ("ambrel-%d-%s" % (number, language), "Ambrel",
               AMBREL_STRINGS[number][index], code, set_up)
    for name, text, code, set_up in CORVENNA_SCENES:
        yield ("corvenna-%s-%s" % (name, language), "Corvenna",
               text or CORVENNA_STRINGS[104][index], code, set_up)


def add_wine_fonts(prefix):
    fonts = os.path.join(prefix.drive_c, "windows", "Fonts")
    os.makedirs(fonts, exist_ok=True)
    for name in sorted(os.listdir(WINE_FONTS)):
        if name.endswith(".ttf"):
            shutil.copyfile(os.path.join(WINE_FONTS, name), os.path.join(fonts, name))


def take(session, tools, programs, out):
    """Makes every picture in out; returns their file names."""
    made = []
    for language, prefix in session.prefixes.items():
        add_wine_fonts(prefix)
        for name, program, text, code, set_up in scenes(language):
            stage = Stage(prefix, name, programs[program])
            set_up(stage, tools)
            report = tools.run_watched(prefix, stage.win(stage.exe), stage.args,
                                       cwd=stage.start, capture=stage.pictures)
            shown = [box.text for box in report.boxes]
            if shown != [prefix.encode(text)] or report.exit_code != code:
                raise RuntimeError("%s: expected one box %r and exit code %d, got %r" %
                                   (name, text, code, report.raw))
            if len(report.pictures) != 1:
                raise RuntimeError("%s: no picture of the box: %r" % (name, report.raw))
            with open(report.pictures[0], "rb") as f:
                png = bmp_to_png(f.read())
            with open(os.path.join(out, name + ".png"), "wb") as f:
                f.write(png)
            made.append(name + ".png")
            print("%s.png  %dx%d" % ((name,) + png_size(os.path.join(out, name + ".png"))),
                  flush=True)
    return made


def compare(made, out, committed):
    """Names and sizes against the committed pictures; returns the differences."""
    problems = []
    known = sorted(n for n in os.listdir(committed) if n.endswith(".png"))
    for name in sorted(set(known) - set(made)):
        problems.append("%s: committed, but no longer made" % name)
    for name in sorted(set(made) - set(known)):
        problems.append("%s: made, but not committed (run scripts/screenshots.sh)" % name)
    for name in sorted(set(made) & set(known)):
        new, old = png_size(os.path.join(out, name)), png_size(os.path.join(committed, name))
        if new != old:
            problems.append("%s: %dx%d, the committed one is %dx%d" % ((name,) + new + old))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "win32", "bin"))
    parser.add_argument("--helpers",
                        default=os.path.join(ROOT, "build", "win32", "tests", "e2e", "helpers"))
    parser.add_argument("--out")
    parser.add_argument("--compare", metavar="DIR")
    args = parser.parse_args()
    temporary = args.compare and not args.out
    if temporary:
        args.out = tempfile.mkdtemp(prefix="screenshots-")
    elif not args.out:
        args.out = os.path.join(ROOT, "docs", "boxes")
    # Wine starts the programs from folders inside the prefix, not from here.
    programs = {name: os.path.abspath(os.path.join(args.bin, name + ".exe"))
                for name in ("Ambrel", "Corvenna")}
    boxwatch = os.path.abspath(os.path.join(args.helpers, "boxwatch.exe"))
    tools = Tools(boxwatch, os.path.abspath(os.path.join(args.helpers, "recorder.exe")))
    global VOLATILE_KEY
    VOLATILE_KEY = os.path.abspath(os.path.join(args.helpers, "volatile_key.exe"))
    if not os.path.isdir(WINE_FONTS):
        sys.exit("screenshots: Wine's fonts are not in %s (scripts/install-deps.sh)" % WINE_FONTS)
    if not locale_available(LANGUAGES["ja"][0]):
        sys.exit("screenshots: the locale %s is not generated (scripts/install-deps.sh)" %
                 LANGUAGES["ja"][0])

    os.makedirs(args.out, exist_ok=True)
    for name in os.listdir(args.out):
        if name.endswith(".png"):
            os.remove(os.path.join(args.out, name))
    session = Session(["en", "ja"], desktop_holder=[boxwatch, "--hold"])
    try:
        made = take(session, tools, programs, args.out)
    finally:
        session.close(keep=bool(os.environ.get("E2E_KEEP_TEMP")))
    print("%d pictures in %s" % (len(made), args.out))
    if args.compare:
        problems = compare(made, args.out, args.compare)
        for problem in problems:
            print("screenshots: " + problem, file=sys.stderr)
        if problems:
            sys.exit("screenshots: the new pictures stay in " + args.out)
        if temporary:
            shutil.rmtree(args.out)
        print("All %d pictures have the committed sizes." % len(made))


if __name__ == "__main__":
    main()
