"""What the tests take from the project's build description."""

import os
import re

_CMAKE_LISTS = os.path.join(os.path.dirname(__file__), "..", "..", "..", "CMakeLists.txt")


def _project_version():
    with open(_CMAKE_LISTS, encoding="utf-8") as f:
        found = re.search(r"^project\(\s*\w+\s+VERSION\s+([0-9.]+)", f.read(), re.M)
    return found.group(1)


# The one version of every shipped program, as CMake's project() sets it.
PROJECT_VERSION = _project_version()


_README = os.path.join(os.path.dirname(__file__), "..", "..", "..", "README.md")


def _readme_rows(begin):
    """The rows of the README table after the marker line `begin`, as lists of
    cells. The docs test holds each such table to the list it is written from."""
    with open(_README, encoding="utf-8") as f:
        text = f.read()
    block = text[text.index(begin):].split("\n<!-- End of", 1)[0]
    return [[cell.strip() for cell in line.strip("|").split("|")]
            for line in block.splitlines()[3:]]


def switch_forms(program):
    """The switches `program` takes, as /? writes them ("/log[=<file>]")."""
    return [row[0].replace("`", "") for row in
            _readme_rows("<!-- The switch table,") if row[1] in ("both", program)]


def exit_codes(program):
    """Every exit code of `program` with its result's name, in the list's order."""
    return [(int(row[0]), row[1].strip("`")) for row in
            _readme_rows("<!-- %s's exit codes," % program)]
