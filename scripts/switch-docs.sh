#!/bin/sh
# Writes the tables of switches and of exit codes into the README and the
# author's guide from the lists the programs read their switches by
# (run/run_switches.cpp) and end with (ambrel/setup_results.def,
# corvenna/installer_results.def).
set -e
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target switch_table -j4 >/dev/null
build/native/tests/docs/switch_table --write README.md docs/authors-guide.md
