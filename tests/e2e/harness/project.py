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
