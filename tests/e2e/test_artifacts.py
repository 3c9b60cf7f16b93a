"""The shipped .exe files as a packager sees them: 32-bit console programs
that import system DLLs only, with their manifest, string tables and version.

    python3 test_artifacts.py --windres WINDRES --objdump OBJDUMP \
        --ambrel Ambrel.exe --corvenna Corvenna.exe
"""

import re
import subprocess
import unittest

from harness import (AMBREL_STRINGS, CORVENNA_STRINGS, PROJECT_VERSION, default_tool_paths,
                     parse_tool_paths, run_tests)

PATHS = None


def setUpModule():
    global PATHS
    PATHS = PATHS or default_tool_paths()

SYSTEM_DLLS = {"ADVAPI32.dll", "GDI32.dll", "KERNEL32.dll", "msvcrt.dll", "SHELL32.dll",
               "SHLWAPI.dll", "USER32.dll"}

STRINGS = {"Ambrel": AMBREL_STRINGS, "Corvenna": CORVENNA_STRINGS}

EXECUTION_LEVEL = {"Ambrel": "requireAdministrator", "Corvenna": "asInvoker"}
VISTA = "{e2011457-1546-43c5-a5fe-008deee3d3f0}"
WINDOWS_7 = "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"


def rc_text(literal):
    """The text of a windres string literal: "..." or L"..." with \\xHHHH,
    \\n and doubled quotes."""
    body = literal[2:-1] if literal.startswith("L") else literal[1:-1]
    body = body.replace('""', '"')
    return re.sub(r"\\(x[0-9a-fA-F]{4}|n|\\)",
                  lambda m: {"n": "\n", "\\": "\\"}.get(m.group(1)) or chr(int(m.group(1)[1:], 16)),
                  body)


class Resources:
    def __init__(self, exe):
        self.rc = subprocess.run([PATHS.windres, "-i", exe, "-O", "rc"], check=True,
                                 capture_output=True, text=True).stdout

    def string_tables(self):
        """{language: {id: text}} from the dump's STRINGTABLE blocks."""
        tables = {}
        for lang, block in re.findall(r"LANGUAGE (\d+), \d+\s+STRINGTABLE\s+BEGIN\n(.*?)\nEND",
                                      self.rc, re.S):
            for number, literal in re.findall(r'^\s*(\d+), (L?".*")\s*$', block, re.M):
                tables.setdefault(int(lang), {})[int(number)] = rc_text(literal)
        return tables

    def manifest(self):
        block = self.rc.split("Type: 24", 1)[1]
        return "".join(rc_text(l) for l in re.findall(r'^\s*(L?".*")\s*$', block, re.M))


class ArtifactTest(unittest.TestCase):
    def programs(self):
        return {"Ambrel": PATHS.ambrel, "Corvenna": PATHS.corvenna}.items()

    def test_pe32_console_program_with_system_imports_only(self):
        for name, exe in self.programs():
            with self.subTest(name):
                headers = subprocess.run([PATHS.objdump, "-p", exe], check=True,
                                         capture_output=True, text=True).stdout
                self.assertIn("file format pei-i386", headers)
                self.assertRegex(headers, r"Subsystem\s+00000003")  # console
                imports = set(re.findall(r"DLL Name: (\S+)", headers))
                self.assertTrue(imports <= SYSTEM_DLLS, imports - SYSTEM_DLLS)

    def test_string_tables_in_english_and_japanese(self):
        for name, exe in self.programs():
            with self.subTest(name):
                tables = Resources(exe).string_tables()
                self.assertEqual({9, 17}, set(tables))
                self.assertEqual({n: t[0] for n, t in STRINGS[name].items()}, tables[9])
                self.assertEqual({n: t[1] for n, t in STRINGS[name].items()}, tables[17])

    def test_manifest(self):
        for name, exe in self.programs():
            with self.subTest(name):
                manifest = Resources(exe).manifest()
                self.assertIn('<assemblyIdentity name="%s" version="%s" processorArchitecture="X86" '
                              'type="win32"/>' % (name, PROJECT_VERSION), manifest)
                self.assertIn("<description>%s</description>" % name, manifest)
                self.assertIn('level="%s"' % EXECUTION_LEVEL[name], manifest)
                self.assertIn('<supportedOS Id="%s"/>' % VISTA, manifest)
                self.assertIn('<supportedOS Id="%s"/>' % WINDOWS_7, manifest)
                self.assertEqual(1, Resources(exe).rc.count("Type: 24"))

    def test_version_information(self):
        for name, exe in self.programs():
            with self.subTest(name):
                rc = Resources(exe).rc
                numbers = PROJECT_VERSION.replace(".", ", ")
                self.assertIn("FILEVERSION " + numbers, rc)
                self.assertIn("PRODUCTVERSION " + numbers, rc)
                self.assertIn('VALUE "FileVersion", "%s"' % PROJECT_VERSION, rc)
                self.assertIn('VALUE "ProductVersion", "%s"' % PROJECT_VERSION, rc)
                self.assertIn('VALUE "FileDescription", "%s"' % name, rc)
                self.assertIn('VALUE "ProductName", "%s"' % name, rc)


if __name__ == "__main__":
    PATHS, rest = parse_tool_paths()
    run_tests(__name__, rest)
