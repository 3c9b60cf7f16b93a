#!/usr/bin/env bash
# The demo: builds the programs and installs packages into a sample Tarnwick
# in a throw-away Wine prefix. Without options it runs the samples of
# examples/; scripts/demo.sh --help tells how to try a package of your own.
set -euo pipefail
cd "$(dirname "$0")/.."
# The usage needs no build.
for arg in "$@"; do
  case "$arg" in
    -h | --help) exec python3 scripts/demo.py --help ;;
  esac
done
bash scripts/install-deps.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 >/dev/null
exec python3 scripts/demo.py --bin build/win32/bin --helpers build/win32/tests/e2e/helpers "$@"
