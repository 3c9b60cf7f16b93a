"""What every end-to-end suite does around its cases: one session of
prefixes for the whole run, and a command line naming the programs under test."""

import argparse
import os
import shutil
import sys
import time
import unittest

from .programs import Tools
from .wine import ARCHES, LANGUAGES, Session, locale_available


def open_session(boxwatch, arch=None):
    """Boots the English prefix, and the Japanese one where its locale exists,
    in the layout `arch` (one of ARCHES), by default E2E_WINE_ARCH's or win32."""
    arch = arch or os.environ.get("E2E_WINE_ARCH") or "win32"
    if arch not in ARCHES:
        raise ValueError("E2E_WINE_ARCH: %s is none of %s" % (arch, ", ".join(ARCHES)))
    languages = ["en"]
    if locale_available(LANGUAGES["ja"][0]):
        languages.append("ja")
    else:
        sys.stderr.write("e2e: locale ja_JP.UTF-8 is not generated (locale -a); "
                         "the Japanese cases are skipped\n")
    session = Session(languages, desktop_holder=[boxwatch, "--hold"], arch=arch)
    sys.stderr.write("e2e: %s prefixes %s booted in %.1f s\n"
                     % (arch, languages, session.boot_seconds))
    return session


def start_suite(paths, *test_classes, arch=None):
    """What a suite's setUpModule does: the tools from the command line (or
    found without one), the session booted (in `arch`, as open_session takes
    it) and handed to the suite's test classes, and the helper programs.
    Returns (paths, session, tools)."""
    paths = paths or default_tool_paths()
    session = open_session(paths.boxwatch, arch)
    for test_class in test_classes:
        test_class.session = session
    return paths, session, Tools(paths.boxwatch, paths.recorder)


def close_session(session):
    if session:
        session.close(keep=bool(os.environ.get("E2E_KEEP_TEMP")))


# Where the win32 preset puts the programs and the test helpers.
_BUILD_FOLDERS = [os.path.join(os.path.dirname(__file__), "..", "..", "..", "build", "win32", d)
                  for d in ("bin", os.path.join("tests", "e2e"), os.path.join("tests", "e2e", "bin"),
                            os.path.join("tests", "e2e", "helpers"))]


class ToolPaths:
    """The programs under test and the helpers, by name (`paths.ambrel`,
    `paths.key_access_probe`): every suite has all of them. Those the list
    the build writes does not name are looked for as default_tool_paths says."""

    def __init__(self, listed=None):
        self._listed = dict(listed or {})

    def __getattr__(self, tool):
        if tool.startswith("_"):
            raise AttributeError(tool)
        path = self._listed.get(tool) or _found_tool(tool)
        setattr(self, tool, path)
        return path


def parse_tool_paths():
    """--tools FILE, the list of the tools the build writes (one name=path a
    line); returns the tools and the arguments left for unittest."""
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--tools", type=os.path.abspath)
    args, rest = parser.parse_known_args()
    listed = {}
    if args.tools:
        with open(args.tools, encoding="utf-8") as f:
            for line in f.read().splitlines():
                if line:
                    tool, path = line.split("=", 1)
                    if not os.path.isfile(path):
                        parser.error("%s: no such file: %s" % (tool, path))
                    listed[tool] = os.path.abspath(path)
    return ToolPaths(listed), rest


def default_tool_paths():
    """The tools as `python3 -m unittest` finds them without a command line."""
    return ToolPaths()


def _found_tool(tool):
    """E2E_<TOOL> from the environment, else the win32 build of this tree,
    else the cross toolchain's program of that name on the PATH; a suite whose
    tool is in none of them is skipped."""
    path = os.environ.get("E2E_" + tool.upper())
    if not path:
        names = [tool.replace("_", "") + ".exe", tool + ".exe",
                 "".join(p.capitalize() for p in tool.split("_")) + ".exe"]
        found = [os.path.join(d, n) for d in _BUILD_FOLDERS for n in names
                 if os.path.isfile(os.path.join(d, n))]
        path = found[0] if found else (shutil.which("i686-w64-mingw32-" + tool) or "")
    if not os.path.isfile(path):
        raise unittest.SkipTest("no %s: build the win32 preset or set E2E_%s"
                                % (tool, tool.upper()))
    return os.path.abspath(path)


def run_tests(module_name, rest):
    started = time.monotonic()
    try:
        unittest.main(module=module_name, argv=[sys.argv[0]] + rest)
    finally:
        sys.stderr.write("e2e: run took %.1f s\n" % (time.monotonic() - started))
