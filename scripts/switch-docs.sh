#!/bin/sh
# Writes the table of switches into the README and the author's guide from
# the switch list the programs read their switches by (run_switches.cpp).
set -e
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target switch_table -j6 >/dev/null
build/native/tests/docs/switch_table --write README.md docs/authors-guide.md
