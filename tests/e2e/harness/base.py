"""What the cases of every suite share: one folder per case inside the
prefix, with the program under test copied into its package folder, a host
registered under a product code of its own, and a run from a start folder
apart from both; and a test class that picks its language's prefix."""

import os
import shutil
import unittest

from .programs import write_ini
from .wine import new_guid


class CaseFolder:
    """C:\\e2e\\NNN-name\\ with the package folder (holding a copy of the
    program) and an empty start folder, the current folder of every run."""

    _count = 0

    def __init__(self, prefix, tools, name, program, exe_name, pkg_name="pkg"):
        CaseFolder._count += 1
        self.prefix = prefix
        self.tools = tools
        self.exe_name = exe_name
        self.root = prefix.unix_path(r"C:\e2e\%03d-%s" % (CaseFolder._count, name))
        self.pkg = os.path.join(self.root, pkg_name)
        self.start = os.path.join(self.root, "start")
        for folder in (self.pkg, self.start):
            os.makedirs(folder, exist_ok=True)
        shutil.copyfile(program, os.path.join(self.pkg, exe_name))
        self.guid = new_guid()

    def win(self, unix_path):
        return self.prefix.win_path(unix_path)

    def register(self, values, guid=None):
        """Writes the host's uninstall entry under this case's product code."""
        self.prefix.register_product(self.guid if guid is None else guid, values)

    def write_settings(self, file_name, values):
        """The settings file beside the program: section "Product"; a key given
        as None is left out."""
        product = {k: v for k, v in values.items() if v is not None}
        write_ini(os.path.join(self.pkg, file_name), {"Product": product}, self.prefix.codepage)

    def recorder(self, name, exit_code=0, folder=None):
        return self.tools.add_recorder(self.prefix, folder or self.pkg, name, exit_code)

    def program(self):
        return self.win(os.path.join(self.pkg, self.exe_name))

    def run(self, *args, **options):
        """Runs the program under boxwatch; options as Tools.run_watched takes them."""
        return self.tools.run_watched(self.prefix, self.program(), list(args), cwd=self.start,
                                      **options)


class PrefixTest(unittest.TestCase):
    """Runs in the prefix of `language`; skipped where that prefix could not
    be made. Each suite sets `session` when its module is set up."""

    language = "en"
    session = None

    def setUp(self):
        self.prefix = self.session.prefixes.get(self.language) if self.session else None
        if self.prefix is None:
            self.skipTest("no %s prefix: its locale is not generated" % self.language)

    def case_name(self):
        return self._testMethodName.replace("test_", "")[:24]
