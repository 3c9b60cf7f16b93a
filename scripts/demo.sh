#!/usr/bin/env bash
# The demo: builds the programs and installs the sample packages of
# examples/ into a sample Tarnwick in a throw-away Wine prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 >/dev/null
exec python3 scripts/demo.py --bin build/win32/bin "$@"
