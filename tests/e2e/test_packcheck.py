"""packcheck's --host prediction against the real programs under Wine.

    python3 test_packcheck.py --packcheck packcheck.exe --ambrel Ambrel.exe \
        --corvenna Corvenna.exe --boxwatch boxwatch.exe --recorder recorder.exe

For each fixture of tests/packcheck/fixtures whose outcome a description can
tell, the host the description names is made in the prefix: Tarnwick's
uninstall entry with that version and feature, an install folder with Prop
and Nordane.exe, and the prefix's own system locale (1033 or 1041). Then
packcheck.exe predicts, the real program runs, and both must agree on the
exit code and on every message box.
"""

import json
import os
import random
import shutil
import unittest

from harness import (
    close_session, parse_tool_paths, run_tests, start_suite)
from harness.wine import UNINSTALL_KEY

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packcheck", "fixtures")
TARNWICK = "{5E1A7C93-2B6D-4C08-9F3E-71D2A6B40C5E}"
LOCALES = {"en": "1033", "ja": "1041"}

# (fixture, prefix language, host values, the program's arguments or None
# for none). The program is Corvenna for a language pack, Ambrel otherwise.
# Wine's prefixes lack some of Windows' default associations (.ps1 among
# them): the description says so with open.EXT= where a case needs it.
CASES = [
    ("clean-addon", "en", "version=3.5.0,feature=Full", None),
    ("clean-addon", "ja", "version=3.5.0,feature=Full", None),
    ("locale-blank", "en", "version=3.5.0,feature=Full", None),
    ("locale-blank", "ja", "version=3.5.0,feature=Full", None),
    ("inline-comment", "en", "version=3.5.0,feature=Full", None),
    ("locale-1034", "en", "version=3.5.0,feature=Full", None),
    ("value-too-long", "en", "version=3.5.0,feature=Full", None),
    ("no-product-section", "en", "version=3.5.0,feature=Full", None),
    ("misnamed-ambrel", "en", "version=3.5.0,feature=Full", None),
    ("product-not-guid", "en", "version=3.5.0,feature=Full", None),
    ("feature-case", "en", "version=3.5.0,feature=Full", None),
    ("unknown-key", "en", "version=3.5.0,feature=Full", None),
    ("version-max-patch", "en", "version=3.2.1,feature=Full", None),
    ("version-range-empty", "en", "version=3.5.0,feature=Full", None),
    ("command-key-spelling", "en", "version=3.5.0,feature=Full", None),
    ("command-gap", "en", "version=3.5.0,feature=Full", None),
    ("command-end-case", "en", "version=3.5.0,feature=Full", None),
    ("command-empty", "en", "version=3.5.0,feature=Full", None),
    ("command-quoted-file", "en", "version=3.5.0,feature=Full", None),
    ("command-file-missing", "en", "version=3.5.0,feature=Full", None),
    ("command-bar-missing", "en", "version=3.5.0,feature=Full", None),
    ("command-file-type", "en", "version=3.5.0,feature=Full,open.ps1=", None),
    ("command-quotes", "en", "version=3.5.0,feature=Full", None),
    ("driver-in-subfolder", "en", "version=3.5.0,feature=Full", None),
    ("utf16-clean", "en", "version=3.5.0,feature=Full", None),
    ("clean-langpack", "en", "", ["1041", "1033"]),
    ("clean-langpack", "en", "", ["1041,1033"]),
    ("clean-langpack", "ja", "", ["1041"]),
    ("addvek-value", "en", "", []),
    ("misnamed-tessaly", "en", "", []),
    ("langpack-product-missing", "en", "", ["1033"]),
    ("tessaly-missing", "en", "", ["1033"]),
    ("tessaly-in-src", "en", "", ["1033"]),
    # Read as the profile calls read them: CR alone ends a line, blanks
    # inside the brackets go; a blank before the bar stays on the file's
    # name, which Windows finds all the same.
    ("cr-line-ends", "en", "version=3.5.0,feature=Full", None),
    ("section-name-blank", "en", "version=3.5.0,feature=Full", None),
    ("command-bar-blanks", "en", "version=3.5.0,feature=Full", None),
    ("command-quoted-whole", "en", "version=3.5.0,feature=Full", None),
    # The programs take their own switches out before the locale numbers.
    ("clean-langpack", "en", "", ["1041", "1033", "/qn"]),
    ("clean-langpack", "ja", "", ["/qn", "1041"]),
    # Ambrel's command line: /q and /qn keep the success box away, /Q does not.
    ("clean-addon", "en", "version=3.5.0,feature=Full", ["/q"]),
    ("clean-addon", "ja", "version=3.5.0,feature=Full", ["/qn", "/log=x.log"]),
    ("clean-addon", "en", "version=3.5.0,feature=Full", ["/Q"]),
    ("clean-addon", "en", "version=3.5.0,feature=Full", ["/restartexitcode=3010", "/quiet"]),
    ("command-end-case", "en", "version=3.5.0,feature=Full", ["/q"]),
    ("command-restart", "en", "version=3.5.0,feature=Full", ["/restartexitcode=3010"]),
    ("command-restart", "ja", "version=3.5.0,feature=Full", ["/restartexitcode=3010", "/q"]),
    ("command-restart", "en", "version=3.5.0,feature=Full", None),
    ("clean-langpack", "en", "", ["1041", "1033", "/whatif"]),
    # cmd.exe's reading of a batch command's line.
    ("cmd-pipe", "en", "version=3.5.0,feature=Full", None),
    ("cmd-pipe", "ja", "version=3.5.0,feature=Full", None),
    ("cmd-separator", "en", "version=3.5.0,feature=Full", None),
    ("cmd-redirect", "en", "version=3.5.0,feature=Full", None),
    ("cmd-escape", "en", "version=3.5.0,feature=Full", None),
    ("cmd-variable", "ja", "version=3.5.0,feature=Full", None),
    ("cmd-variable-in-path", "en", "version=3.5.0,feature=Full", None),
    ("cmd-variable-in-path", "ja", "version=3.5.0,feature=Full", None),
    ("command-bar-missing-unquoted", "en", "version=3.5.0,feature=Full", None),
    ("command-quote-left", "en", "version=3.5.0,feature=Full", None),
    # The shell's associations: a .vbs through wscript.exe, a .py through nothing.
    ("command-registered-program", "en", "version=3.5.0,feature=Full", None),
    ("command-registered-program", "ja", "version=3.5.0,feature=Full", None),
    ("command-file-association", "en", "version=3.5.0,feature=Full", None),
    # Findings where a build server needs them.
    ("product-near-tarnwick", "en", "version=3.5.0,feature=Full", None),
    ("src-over-host", "en", "", ["1033"]),
    ("src-over-host", "ja", "", ["1041"]),
    ("locale-unknown", "en", "version=3.5.0,feature=Full", None),
    # Names in the code page of the settings file: a Japanese one in Shift_JIS,
    # an en dash (0x96) in Windows-1252; each read in the other code page too.
    ("shift-jis-command", "ja", "version=3.5.0,feature=Full", None),
    ("shift-jis-command", "en", "version=3.5.0,feature=Full", None),
    ("cp1252-en-dash", "en", "version=3.5.0,feature=Full", None),
    ("cp1252-en-dash", "ja", "version=3.5.0,feature=Full", None),
    # UTF-8 without a mark, LF line ends, a comment ending in a byte 932 reads
    # as a lead byte: [Product] joins the comment under Japanese only.
    ("lf-after-lead-byte", "ja", "version=3.5.0,feature=Full", None),
    ("lf-after-lead-byte", "en", "version=3.5.0,feature=Full", None),
    # No settings file at all: Ambrel refuses the system.
    ("no-definition-file", "en", "version=3.5.0,feature=Full", None),
]

# (fixture, language, host values, Corvenna's arguments, the package folder's
# name, the install folder's name): names the code page cannot hold, and
# a package path too long for the ANSI calls.
FOLDER_CASES = [
    ("clean-addon", "en", "version=3.5.0,feature=Full", None, "a29_\u30a2\u30c9\u30aa\u30f3",
     "Tarnwick"),
    ("clean-langpack", "ja", "", ["1041"], "l19_Caf\u00e9_pack", "Tarnwick"),
    ("clean-addon", "ja", "version=3.5.0,feature=Full", None, "\u8868\u30bd\u65e5\u672c",
     "Tarnwick"),
    ("clean-addon", "en", "version=3.5.0,feature=Full", None, "p" * 220, "Tarnwick"),
    ("clean-addon", "en", "version=3.5.0,feature=Full", None, "pkg", "\u0100host"),
    ("clean-langpack", "en", "", ["1033"], "pkg", "\u0100host"),
    ("clean-addon", "ja", "version=3.5.0,feature=Full", None, "pkg", "Caf\u00e9"),
    ("clean-langpack", "ja", "", ["1041"], "pkg", "Caf\u00e9"),
    ("clean-langpack", "ja", "", ["1041"], "pkg", "\u8868\u30bd"),
]

# The names in a description that the prefix's uninstall entry holds.
REGISTRY_VALUES = {"version": "DisplayVersion", "feature": "InstallFeature"}


PATHS = None
SESSION = None
TOOLS = None


def setUpModule():
    global PATHS, SESSION, TOOLS
    PATHS, SESSION, TOOLS = start_suite(PATHS)


def tearDownModule():
    close_session(SESSION)
    shutil.rmtree(SCENARIO_ROOT, ignore_errors=True)


class PredictionTest(unittest.TestCase):
    def test_prediction_matches_the_program(self):
        for number, (fixture, language, host, args) in enumerate(CASES):
            with self.subTest(fixture=fixture, language=language, args=args):
                prefix = SESSION.prefixes.get(language)
                if prefix is None:
                    self.skipTest("no %s prefix: its locale is not generated" % language)
                check(self, prefix, "%03d-%s" % (number, fixture), os.path.join(FIXTURES, fixture),
                      host, args)


class FolderPredictionTest(unittest.TestCase):
    def test_prediction_matches_the_program(self):
        for number, (fixture, language, host, args, folder, install) in enumerate(FOLDER_CASES):
            with self.subTest(fixture=fixture, language=language, folder=folder[:40],
                              install=install):
                prefix = SESSION.prefixes.get(language)
                if prefix is None:
                    self.skipTest("no %s prefix: its locale is not generated" % language)
                check(self, prefix, "folder-%02d" % number, os.path.join(FIXTURES, fixture),
                      host, args, folder=folder, install_name=install)


# (language, entries below SRC\Lang: a name ending in "/" is a folder): pack
# files and folders whose names the code page cannot hold, alone and two
# together, where the listing's order decides which failure counts. Names
# Windows gives a best-fit look-alike for (A-macron on an English system) are
# left out: the guide lists them among what a prediction does not foresee.
PACK_CASES = [
    ("en", ["\u4e2d.txt"]),
    ("en", ["\u4e2ddir/", "\u4e2ddir/x.txt"]),
    ("en", ["\u4e2ddir/", "\u4e2ddir/x.txt", "\u65e5.txt"]),
    ("en", ["\u65e5dir/", "\u65e5dir/x.txt", "\u4e2d.txt"]),
    ("en", ["B\u4e2d/", "B\u4e2d/x.txt", "a\u0100.txt"]),
    ("ja", ["\ud55c.txt", "\uae00dir/", "\uae00dir/x.txt"]),
    ("ja", ["_\ud55c/", "_\ud55c/x.txt", "\u00e9.txt"]),
]


class PackNameTest(unittest.TestCase):
    def test_prediction_matches_the_program(self):
        for number, (language, entries) in enumerate(PACK_CASES):
            with self.subTest(language=language, entries=entries):
                prefix = SESSION.prefixes.get(language)
                if prefix is None:
                    self.skipTest("no %s prefix: its locale is not generated" % language)
                folder = scenario_folder("pack-names-%02d" % number)
                shutil.rmtree(folder)
                shutil.copytree(os.path.join(FIXTURES, "clean-langpack"), folder)
                lang = os.path.join(folder, "SRC", "Lang")
                for entry in entries:
                    if entry.endswith("/"):
                        os.makedirs(os.path.join(lang, entry))
                    else:
                        with open(os.path.join(lang, entry), "wb") as f:
                            f.write(b"pack file")
                check(self, prefix, "pack-names-%02d" % number, folder, "",
                      [LOCALES[language]])


def program_of(package):
    """Corvenna for a language pack, Ambrel otherwise, as packcheck tells them."""
    names = {n.lower() for n in os.listdir(package)}
    return "Corvenna" if names & {"tessaly.ini", "src", "corvenna.ini"} else "Ambrel"


def check(test, prefix, name, package, host, args, folder="pkg", install_name="Tarnwick"):
    """packcheck's prediction for `package` on the host that `host` and the
    prefix describe, against the real program's run there: the package in a
    folder of that name, the product installed in one of that name."""
    root = prefix.unix_path(r"C:\e2e-packcheck\%s" % name)
    pkg = os.path.join(root, folder)
    install = os.path.join(root, install_name)
    start = os.path.join(root, "start")
    shutil.copytree(package, pkg)
    # A program the package ships stands in as a recorder that ends with 0.
    for where, _, files in os.walk(pkg):
        for file in files:
            path = os.path.join(where, file)
            if file.lower().endswith(".exe") and os.path.getsize(path) < 64:
                TOOLS.add_recorder(prefix, where, file)
    os.makedirs(os.path.join(install, "Prop"))
    os.makedirs(start)
    TOOLS.add_recorder(prefix, install, "Nordane.exe")

    values = {"InstallLocation": prefix.win_path(install) + "\\",
              "InstallPath0": prefix.win_path(install) + "\\"}
    for item in filter(None, host.split(",")):
        key, value = item.split("=", 1)
        if key in REGISTRY_VALUES:
            values[REGISTRY_VALUES[key]] = value
    prefix.import_registry([("-" + UNINSTALL_KEY + "\\" + TARNWICK, {}),
                            (UNINSTALL_KEY + "\\" + TARNWICK, values)])

    description = ",".join(filter(None, [host, "locale=" + LOCALES[prefix.language],
                                         "folder=" + prefix.win_path(install) + "\\",
                                         "start=" + prefix.win_path(root) + "\\"]))
    command = [PATHS.packcheck, "--json", "--host", description]
    if args is not None:
        command += ["--args", " ".join(args)]
    code, out = prefix.output(command + [prefix.win_path(pkg)], cwd=start)
    test.assertIn(code, (0, 1, 2), out)
    report = json.loads(out[out.index(b"{"):].decode("utf-8"))
    program = program_of(package)
    predicted = [p for p in report["predictions"] if p["program"] == program]
    test.assertEqual(1, len(predicted), out)
    predicted = predicted[0]

    exe = os.path.join(pkg, program + ".exe")
    shutil.copyfile(PATHS.ambrel if program == "Ambrel" else PATHS.corvenna, exe)
    real = TOOLS.run_watched(prefix, prefix.win_path(exe), args or [], cwd=start)
    test.assertFalse(real.timed_out, real.raw)
    test.assertEqual(predicted["exitCode"], real.exit_code, real.raw)
    test.assertEqual([prefix.encode(m) for m in predicted["messages"]],
                     [box.text for box in real.boxes], real.raw)


class RandomScenarioTest(unittest.TestCase):
    """Packages as an author might write them, drawn at random (the seed is
    fixed, so a failure repeats), in both languages: the prediction must be
    the real run's."""

    scenarios = 12  # per language and program

    def test_prediction_matches_the_program(self):
        draw = random.Random(20261221)
        for language in ("en", "ja"):
            prefix = SESSION.prefixes.get(language)
            for number in range(self.scenarios):
                for program in ("Ambrel", "Corvenna"):
                    folder, host, args = (ambrel_scenario if program == "Ambrel"
                                          else corvenna_scenario)(draw, number)
                    # The package's folder and the install folder by names
                    # either code page may not hold.
                    name = draw.choice(FOLDER_NAMES)
                    install = draw.choice(INSTALL_NAMES)
                    with self.subTest(language=language, program=program, number=number,
                                      host=host, args=args, folder=name, install=install):
                        if prefix is None:
                            self.skipTest("no %s prefix: its locale is not generated" % language)
                        check(self, prefix, "random-%s-%s-%02d" % (language, program, number),
                              folder, host, args, folder=name, install_name=install)


FOLDER_NAMES = ["pkg", "pkg", "Add-on 2", "Caf\u00e9", "\u30a2\u30c9\u30aa\u30f3",
                "\u0100pkg", "\u8868\u793a"]
INSTALL_NAMES = ["Tarnwick", "Tarnwick", "Tarnwick", "Caf\u00e9", "\u0100host", "\u8868"]
# Commands by names beyond ASCII, each a file of the package: a Japanese one
# whose second byte in Shift_JIS is 0x5C, and an en dash (0x96 in 1252).
NAMED_COMMANDS = ["\u8868\u793a.cmd", "Setup\u2013Tool.cmd"]

SCENARIO_ROOT = os.path.join(os.environ.get("TMPDIR", "/tmp"), "packcheck-scenarios-%d" % os.getpid())


def scenario_folder(name):
    folder = os.path.join(SCENARIO_ROOT, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def write_settings(path, draw, keys):
    """keys: (name, value) in order; a value of None leaves the key out. The
    header, the case of the names, blanks around '=' and the line ends vary."""
    header = draw.choice(["[Product]", "[product]", "[ Product ]"])
    lines = [header]
    for key, value in keys:
        if value is None:
            continue
        name = draw.choice([key, key.lower(), key.upper()])
        lines.append(name + draw.choice(["=", " = ", "= "]) + value)
    end = draw.choice(["\r\n", "\n", "\r"])
    # Text beyond ASCII in one of the code pages, or UTF-8 with its mark.
    text = end.join(lines) + end
    for encoding in draw.sample(["cp932", "cp1252", "utf-8-sig"], 3) + ["ascii"]:
        try:
            data = text.encode(encoding)
            break
        except UnicodeEncodeError:
            continue
    with open(path, "wb") as f:
        f.write(data)


def ambrel_scenario(draw, number):
    folder = scenario_folder("ambrel-%02d" % number)
    pick = lambda *choices: draw.choice(choices)
    commands = []
    for _ in range(draw.randrange(3)):
        # A command's own failure is what no prediction can know: every
        # command that starts here ends with 0.
        commands.append(pick("ok.cmd", "ok.cmd|/s", "ok.cmd | /s", "absent.cmd", '"ok.cmd|/s"',
                             "END", " end ", *NAMED_COMMANDS,
                             # cmd.exe's special characters, quoted and not
                             "ok.cmd|a|b", 'ok.cmd|"a|b"', "ok.cmd|a^|b", "ok.cmd|/x & echo y",
                             "ok.cmd|/x & nosuch", "ok.cmd|/x && nosuch", "ok.cmd|a^b",
                             "ok.cmd|%OS%", 'ok.cmd|"%TEMP%"', "ok.cmd|/level >out.txt",
                             "v %OS% w\\ok.cmd", 'ok.cmd "<TargetDir>"',
                             # the shell's associations
                             "ok.vbs", "kit.py", '"ok.exe"|"<TargetDir>"',
                             # a restart asked for, which /restartexitcode turns into its code
                             "restart.cmd"))
    keys = [("LocaleID", pick("", "1033", "1041", "1041,1033", "1033, 1041", "01041", None)),
            ("ProductGUID", pick(TARNWICK, TARNWICK, "{00000000-0000-0000-0000-000000000000}",
                                 None)),
            ("TargetFeature", pick("", "Full", "Full", "Lite", "full", None)),
            ("TargetVersion_Min", pick("", "3.0", "3.5.0", "3.01", "4", None)),
            ("TargetVersion_Max", pick("", "3.9.99", "4.0", "3.10", "3.4", None))]
    keys += [("ExcecuteFile%02d" % (i + 1), c) for i, c in enumerate(commands)]
    write_settings(os.path.join(folder, "Ambrel.ini"), draw, keys)
    for command in ["ok.cmd"] + NAMED_COMMANDS:
        with open(os.path.join(folder, command), "wb") as f:
            f.write(b"@exit /b 0\r\n")
    # exit /b: a plain "exit" ends Wine's cmd.exe before the rest of a line
    # with a pipe or a separator (a difference the guide lists).
    for name, text in [("v %OS% w/ok.cmd", b"@exit /b 0\r\n"),
                       ("ok.vbs", b"WScript.Quit 0\r\n"), ("restart.cmd", b"@exit /b 3010\r\n"),
                       ("kit.py", b"print(1)\r\n"), ("ok.exe", b"stand-in\r\n")]:
        os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(text)
    if draw.random() < 0.8:
        with open(os.path.join(folder, "drv.sys"), "wb") as f:
            f.write(b"driver %d" % number)
    host = ",".join(filter(None, [
        "version=" + pick("3.5.0", "3.9.99", "4.0", "2.9", "3.10.1"),
        pick("feature=Full", "feature=Lite", "")]))
    args = pick(None, None, ["/q"], ["/qn"], ["/Q"], ["/q", "/log=x.log"], ["/whatif"],
                ["/restartexitcode=3010"], ["/silent"])
    return folder, host, args


def corvenna_scenario(draw, number):
    folder = scenario_folder("corvenna-%02d" % number)
    pick = lambda *choices: draw.choice(choices)
    write_settings(os.path.join(folder, "Tessaly.ini"), draw, [
        ("ProductGUID", pick(TARNWICK, TARNWICK, "{00000000-0000-0000-0000-000000000000}", None)),
        ("Nordane_Option", pick("", "/lang ja", None)),
        ("AddVEK", pick("0", "1", " 1 ", "yes", None))])
    if draw.random() < 0.8:
        os.makedirs(os.path.join(folder, "SRC", "Lang"))
        with open(os.path.join(folder, "SRC", "Lang", "screens.txt"), "wb") as f:
            f.write(b"screens %d" % number)
    args = draw.sample(["1041", "1033", "/qn", "1041,1033", "3082", "/log=x.log", "/QN",
                        "/whatif", "/restartexitcode=3010", "/restartexitcode=x"],
                       draw.randrange(4))
    return folder, "", args


class FolderNameTest(unittest.TestCase):
    """The folder is read by its UTF-16 name: the ANSI command line holds only
    what the code page holds ("??" for Japanese on an English system, the
    folder named with A beside one named with A-macron)."""

    def test_any_name_on_any_system(self):
        for language, name in [("en", "\u0100pkg"), ("en", "\u65e5\u672c"),
                               ("ja", "\u8868\u30bd\u65e5\u672c"), ("ja", "\ud55c")]:
            with self.subTest(language=language, name=name):
                prefix = SESSION.prefixes.get(language)
                if prefix is None:
                    self.skipTest("no %s prefix: its locale is not generated" % language)
                root = prefix.unix_path(r"C:\e2e-packcheck\names-%s" % language)
                shutil.copytree(os.path.join(FIXTURES, "clean-addon"), os.path.join(root, name))
                # A look-alike beside it, with nothing a package holds.
                os.makedirs(os.path.join(root, "Apkg"), exist_ok=True)
                code, out = prefix.output(
                    [PATHS.packcheck, "--json", prefix.win_path(os.path.join(root, name))],
                    cwd=root)
                report = json.loads(out[out.index(b"{"):].decode("utf-8"))
                self.assertEqual(prefix.win_path(os.path.join(root, name)), report["folder"])
                self.assertEqual(0, code, out)
                self.assertNotIn("no-folder", [f.get("code") for f in report["findings"]], out)


class PlainTextTest(unittest.TestCase):
    """The plain output under Windows: one kind of separator in every path,
    and the described host apart from the sentence about the program."""

    def test_paths_and_host_outcome(self):
        prefix = SESSION.prefixes.get("en")
        if prefix is None:
            self.skipTest("no en prefix: its locale is not generated")
        root = prefix.unix_path(r"C:\e2e-packcheck\plain")
        shutil.rmtree(root, ignore_errors=True)
        shutil.copytree(os.path.join(FIXTURES, "src-over-host"), os.path.join(root, "pack"))
        code, out = prefix.output(
            [PATHS.packcheck, "--host", r"locale=1033,folder=C:\Apps\Tarnwick" + "\\",
             "--args", "1033", prefix.win_path(os.path.join(root, "pack"))], cwd=root)
        self.assertEqual(2, code, out)
        lines = out.decode("utf-8").splitlines()
        self.assertIn(prefix.win_path(os.path.join(root, "pack")) + r"\SRC\Prop: error: ", lines[0])
        self.assertNotIn("/", lines[0].split(": error: ")[0])
        self.assertIn("\\Tarnwick\\: Corvenna ends with exit code 4", lines[-1])
        self.assertNotIn("\\ ", lines[-1])


if __name__ == "__main__":
    PATHS, rest = parse_tool_paths()
    run_tests(__name__, rest)
